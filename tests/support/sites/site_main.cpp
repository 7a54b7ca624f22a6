// An emulator that a test steers. It serves the network, and meanwhile answers one line for each command
// line. site_process.h has the commands.

#include <cstdio>
#include <deque>
#include <ranges>

#include "libdp/borrow_table.h"
#include "libdp/layer.h"
#include "libdp/owner_table.h"
#include "libdp/site.h"
#include "machine/distribution_hooks.h"
#include "os/clock.h"
#include "os/lifecycle.h"
#include "os/signals.h"
#include "scheduler/io_handlers.h"
#include "support/config.h"
#include "tests/support/constraints/search.h"
#include "tests/support/machine/test_machine.h"
#include "tests/support/sites/counter_object.h"

namespace {

// Limits the waits of finish() and receive(), so that a command whose result never comes still
// gets its answer.
constexpr int64_t PatienceMs = 50'000;

// What has arrived and is not yet obeyed: perhaps part of a line, perhaps several lines.
std::string input;

// The end of the input ends the process, so a site does not outlive the test that steers it. After
// a failed read the input stays as it was.
int readInput(int fd, void* /*argument*/) {
  char buffer[4096];
  const ptrdiff_t count = osRead(fd, buffer, sizeof buffer);
  if (count == 0) osExit(0);
  if (count > 0) input.append(buffer, count);
  return 0;
}

class SteeredSite : TestMachine {
 public:
  [[noreturn]] void serve() {
    config.gcCodeCycles = 1;
    registerIoHandler(StandardInput, IoDirection::Read, readInput, nullptr);
    for (;;) {
      if (!runUntil([] { return input.find('\n') != input.npos; })) continue;
      std::vector<std::string> words(1);
      // Tabs separate the words, so that blanks can stand inside a term: "define\tX\t[1 2]" gives
      // "define", "X" and "[1 2]".
      for (const char c : input.substr(0, input.find('\n')))
        c == '\t' ? words.emplace_back() : words.back() += c;
      input.erase(0, input.find('\n') + 1);
      // Missing arguments become empty strings, which lets obey() take three words for any
      // command.
      words.resize(3);
      const std::string answer = obey(words[0], words[1], words[2]);
      // The marks set the answer apart from what the program itself prints to the same stream. The
      // flush is needed because the reader waits for the closing mark.
      std::printf("\1%s\2", answer.c_str());
      std::fflush(stdout);
    }
  }

 private:
  // Commands with an answer return at once. The others fall through the remaining tests to the
  // empty answer, as does a word that is no command.
  std::string obey(const std::string& command, const std::string& a, const std::string& b) {
    if (command == "call") return finish(call(a, b));
    if (command == "evaluate") return finish(evaluate(a));
    if (command == "show") return show(a);
    if (command == "raised") return raised();
    if (command == "received") return receive(std::stoul(a));
    if (command == "solve") return solveWith(a);
    if (command == "tables")
      return std::to_string(ownerTable.used()) + " " + std::to_string(borrowTable.used());
    if (command == "sites") {
      const auto [records, pairs] = siteTableSizes();
      return std::to_string(records) + " " + std::to_string(pairs);
    }
    if (command == "start") run(a);
    if (command == "define") define(a, term(b));
    if (command == "object") define(a, makeCounterObject());
    if (command == "skip") advanceMachineClock(std::stol(a));
    if (command == "collect") forgetResultsAndCollect();
    if (command == "stress") collectBetweenSlices(), yieldAtEveryCheckPoint();
    if (command == "exit") machine.exit(0);
    return "";
  }

  // A result that is there already is returned without asking outcome(). If time runs out, the
  // answer is "suspended".
  std::string finish(std::string result) {
    runUntil([&] { return result != "suspended" || (result = outcome()) != "suspended"; }, PatienceMs);
    return result;
  }

  // The call comes first, so that its trivial result has replaced the last one when the collection
  // starts.
  void forgetResultsAndCollect() {
    call("Value.'=='", "a a");
    collect();
  }

  // The stream of the ticket's port is never collected, so a gift is taken out of its message.
  std::string receive(size_t count) {
    std::string text;
    // Stops early if no message comes in time, so the answer may hold fewer than `count`.
    for (; count > 0 && runUntil([&] { return qx_isPair(qx_deref(unread())); }, PatienceMs); --count) {
      const TermWord message = qx_follow(qx_head(qx_deref(unread())));
      unread_ = qx_tail(qx_deref(unread()));
      text += (text.empty() ? "" : " ") + show(message);
      if (!qx_isTuple(message, qx_atomFromString("gift"), 2)) continue;
      // gift('X' T) defines X as T and stays in the stream as gift('X' unit). The text was made
      // before that and still shows T.
      const RecordView gift(message);
      define(qx_literalPrintName(gift[0]), std::exchange(gift.fields()[1], names::unit));
    }
    return text;
  }

  // The search of tests/support/constraints, which clones a space at each node.
  std::string solveWith(const std::string& script) {
    const std::vector<Value> solutions = solve(term(script));
    define("Solutions", Value{.kind = Value::List, .items = solutions}.toTerm(atoms::nil));
    return show("Solutions");
  }

  TermWord unread() const { return unread_ ? TermWord{unread_} : pidPortStream(); }

  // Empty until the first message is taken, and from then on the stream after the last one taken.
  Root unread_;
};

}  // namespace

int main() {
  initOs();
  // As in the emulator, a terminating signal ends the site by default, whatever it is doing.
  initSignals();
  SteeredSite().serve();
}
