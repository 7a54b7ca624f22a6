// The whole machine, driven by hand: the timer does not tick, and nothing runs until it is asked to.
//
// A TermWord is good until the next collection, and those happen only in collect(), after tick(), or with
// collectBetweenSlices. Terms that have a name, and Roots, outlive them.
#pragma once

#include <functional>

#include "machine/machine.h"
#include "tests/support/machine/bytecode.h"

class TestMachine {
 public:
  TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Drops the threads that are left and restores the settings.
  ~TestMachine();

  // Terms, as term_text.h reads them. All texts of one machine share their variables.

  TermWord term(std::string_view text) { return qx_follow(parseTerm(text, variables_)); }

  // From now on the capitalised word stands for the term.
  void define(std::string_view name, TermWord value) { variables_[std::string(name)] = value; }

  // Printed to a depth and width of 50.
  static std::string show(TermWord term);
  std::string show(std::string_view text) { return show(term(text)); }

  // Unifies at the top level, and runs what that wakes.
  void bind(std::string_view a, std::string_view b);

  // Code, as bytecode.h reads it.

  TermWord procedure(uint32_t arity, std::string_view code) {
    return assembleProcedure(code, arity, variables_)->term();
  }

  // Saves a program that qxengine can run, and answers its path. The code is the body of a procedure without
  // arguments whose G registers hold the named builtins of system modules, such as System.show:
  //
  //   saveApplication(path, {"System.show"}, "putConstant hello x0; tailCall g0 1");
  std::string saveApplication(const std::string& path, const std::vector<std::string_view>& builtins,
                              std::string_view code);

  // A runnable thread of the top level. A final `return` may be left out.
  ThreadRecord* spawn(std::string_view code, Priority priority = Priority::Middle);

  // Spawns the code and runs until idle.
  void run(std::string_view code);

  // The same, and then shows what the code has left in x0, or else what outcome() says.
  std::string evaluate(std::string_view code);

  // Evaluates a callBI. It shows the outputs, joined by #, or else "ok". The first output is then named Out.
  std::string call(std::string_view builtin, std::string_view inputs = "");

  // How the last evaluation stands by now: its result, the exception that ended it, or "suspended".
  std::string outcome();

  // The result of the last evaluation as a term, or 0.
  TermWord result() const;

  // The exceptions that no thread has caught since this was last asked, without their debug field, one a
  // line.
  std::string raised();

  // The last of them as it is, or 0.
  TermWord lastException() const;

  // Running.

  static void runUntilIdle();

  // Also waits for descriptors and alarms. False when the time is over first.
  bool runUntil(const std::function<bool()>& isDone, int64_t timeoutMs = 10'000);

  // Makes the next service of the status word find a timer tick.
  static void tick();
  static void collect();

  // Stress: the second makes every thread give up the processor at each of its check points.
  static void collectBetweenSlices(bool on = true);
  static void yieldAtEveryCheckPoint(bool on = true) { alwaysYield_ = on; }
  // Whether the whole run collects between all slices (QX_GC_STRESS), where a yield costs a collection.
  static bool isStressRun();

 private:
  NamedTerms variables_;
  Root result_;
  static inline bool alwaysYield_ = false;
};
