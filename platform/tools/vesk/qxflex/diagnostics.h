// What the generator says on the standard error stream. The tool that runs it parses these lines, so
// each has a fixed form: "E: message", "E:file:line: message", "W:file:line: message", and last of
// all "X:status".
//
// Whatever ends a run early is thrown as one of the records below; the driver catches them all.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qxflex {

struct Location {
  std::string file;
  int line = 0;
};

// Ends the run in good order with status 1. An empty message means that all has been said already.
struct RunError {
  std::string message;
};

// Ends the run at once with status 1, without cleaning up.
struct FatalError {
  std::string message;
};

// Ends the run outside the line protocol: the text as it is, and no "X:" line.
struct PlainExit {
  std::FILE* stream;
  std::string text;
  int status;
};

// An error line stays within a known length, however long the names that it quotes: its message is cut
// to this many characters.
inline constexpr size_t MaxErrorLength = 2047;

inline std::string_view cutErrorMessage(std::string_view message) {
  return message.substr(0, MaxErrorLength);
}

[[noreturn]] inline void reportError(std::string_view message) {
  throw RunError{std::string(cutErrorMessage(message))};
}

[[noreturn]] inline void reportFatal(std::string message) { throw FatalError{std::move(message)}; }

class Diagnostics {
 public:
  // Without a stream nothing is written.
  explicit Diagnostics(std::FILE* stream = nullptr) : stream_(stream) {}

  // Reading goes on after all three, but a syntax error fails the run once reading is over.
  void syntaxError(const Location& where, std::string_view message);
  void lineError(const Location& where, std::string_view message);
  void lineWarning(const Location& where, std::string_view message);

  // Free text: traces, statistics and the performance report.
  void write(std::string_view text);

  void showWarnings(bool show) { showWarnings_ = show; }
  bool sawSyntaxError() const { return sawSyntaxError_; }

 private:
  void writeLocated(char letter, const Location& where, std::string_view message);

  std::FILE* stream_;
  bool showWarnings_ = true;
  bool sawSyntaxError_ = false;
};

}  // namespace qxflex
