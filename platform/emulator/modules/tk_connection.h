// The pipe to the Tk host, and all that lasts from one Tk.init to the next.
//
// At most one command is in flight. When the pipe has no room for all of it, its sender suspends, and its
// builtin is called again to write more; other senders wait on the `busy` variable meanwhile, so commands
// never interleave. The call that is to go on writing knows itself by the closed mark in the register of
// its first input.
#pragma once

#include <string>

#include "modules/tk_writer.h"
#include "terms/roots.h"

enum class TkNameKind { Widget, Tag, Variable, Image, Font };

class TkConnection {
 public:
  TkConnection(int fd, TermWord actions, TermWord replies);
  ~TkConnection();

  // The body of a builtin that sends a command. `render` writes it, without its newline.
  template <class Render>
  BuiltinStatus send(const Args& args, Render render) {
    if (isResuming(args)) return resume(args);
    QX_TRY(awaitTurn());
    text_.clear();
    TkWriter writer(text_, {nameFeature, closedMark});
    QX_TRY(render(writer));
    text_ += '\n';
    return begin(args);
  }

  bool isResuming(const Args& args) const { return args[0] == closedMark; }

  // Proceeds when a new command may be sent.
  BuiltinStatus awaitTurn() const;

  // Tells the program, on the reply stream, what to do with the host's next answer.
  void expectReply(TermWord result, TermWord type);

  int nextNumber(TkNameKind kind) { return counters_[static_cast<int>(kind)]++; }

  // The features of a widget object.
  const Root nameFeature;
  const Root dependantsFeature;  // A list of keys of `actions` and of other widgets, which close with it.
  const Root groupFeature;       // Its entry in a group.

  const Root closedMark;
  const Root actions;  // A dictionary.

 private:
  BuiltinStatus begin(const Args& args);
  BuiltinStatus resume(const Args& args);
  BuiltinStatus flush();

  int fd_;
  std::string text_;
  size_t flushed_ = 0;
  Root busy_;
  Root displacedInput_;  // What the closed mark has replaced.
  Root replyTail_;
  int counters_[static_cast<int>(TkNameKind::Font) + 1] = {};
};
