// The Thread and Finalize modules.

#include "builtins/thread_value.h"
#include "support/config.h"
#include "tests/emulator/builtins/builtin_test.h"

namespace {

using testing::EndsWith;
using testing::StartsWith;

class Threads : public BuiltinTest {
 protected:
  // The log is a cell with a list that grows at its head, so the expected logs below read from the
  // newest entry to the oldest.
  Threads() { make("Log", "Cell.new", "nil"); }

  void start(const char* name, const std::string& code, Priority priority = Priority::Middle) {
    define(name, makeThreadValue(spawn(code, priority)));
  }

  // Code that puts a register, or a term, in front of the log.
  static std::string note(const std::string& what) {
    // The code overwrites x0 to x3, so what follows it must load its registers afresh. For "x0" no
    // constant is loaded, since the register already holds the value to be noted, such as a
    // priority or a caught exception.
    return (what == "x0" ? "" : ";putConstant " + what + " x0") +
           ";putConstant Log x1; callBI Cell.access x1 x2; putList x3; setValue x0; setValue x2;"
           "callBI Cell.assign x1 x3;";
  }

  // The thread itself goes into x0, so further arguments must already be in other registers, as
  // "x1" is for setPriority. An output may still be x0, as for getPriority.
  static std::string onSelf(const std::string& builtin, const std::string& more = "") {
    return ";callBI Thread.this x0; callBI Thread." + builtin + " x0 " + more + ";";
  }

  static std::string waitFor(const std::string& variable) {
    return ";putConstant " + variable + " x0; callBI Value.wait x0;";
  }

  // The handler's code stands between exHandler and the label body, where the guarded code starts.
  // An exception arrives in x0, is put on the log and ends the thread's work; the rest of the
  // guarded code is skipped.
  static std::string notingException(const std::string& code) {
    return "exHandler body" + note("x0") + "return\nbody: " + code + "; popEx";
  }

  // The threads run first, so a call both lets them go on as far as they can and tells what they
  // have noted.
  std::string log() {
    runUntilIdle();
    return call("Cell.access", "Log");
  }
};

TEST_F(Threads, AValueIsEqualToAllOfItsThreadAndOutlivesIt) {
  // Self gets a value that the thread makes of itself, T one that is made from outside. The test
  // compares these two, which stand for the same thread.
  start("T", "callBI Thread.this x0; putConstant Self x1; unify x0 x1" + waitFor("X"));
  start("Other", waitFor("Y"));
  runUntilIdle();
  EXPECT_EQ(show("T"), "<Thread " + call("Debug.getId", "T") + ">");
  EXPECT_EQ(call("Thread.state", "T"), "blocked");
  // The first pass compares the values while both threads are blocked, the second after both have
  // ended. The collection in each pass comes before the comparison, so equality must not depend on
  // where the values lie.
  for (const bool ended : {false, true}) {
    if (ended) bind("X#Y", "1#2");
    collect();
    EXPECT_EQ(call("Value.==", "T Self") + " " + call("Value.==", "T Other"), "true false");
  }
  EXPECT_EQ(call("Thread.state", "T"), "terminated");
  EXPECT_EQ(call("Thread.getPriority", "T"), "error(kernel(deadThread " + show("T") + "))");
  EXPECT_EQ(call("Thread.setPriority", "T _"), "error(kernel(deadThread " + show("T") + "))");
}

TEST_F(Threads, OneOfAFailedSpaceIsTerminatedOnceItHasBeenCollected) {
  define("Script", procedure(1, "putConstant Log x1; callBI Thread.this x0; callBI Browser.deepFeed x1 x0" +
                                    waitFor("_") + "return"));
  // This must come before the space is made: the script feeds its thread to the list in Log, and T
  // at the head of that list is how the thread becomes known at the top level.
  call("Cell.assign", "Log T|_");
  make("Space", "Space.new", "Script");
  EXPECT_EQ(call("Debug.getLocation", "T"), "[space]");
  define("Fail", procedure(1, "failure"));
  // The injected procedure makes the space fail while its thread still waits for a variable that
  // nobody binds. After the collection the thread's value remains usable, but counts as dead.
  call("Space.inject", "Space Fail");
  collect();
  EXPECT_EQ(call("Thread.state", "T"), "terminated");
  EXPECT_THAT(call("Thread.injectException", "T oops"), StartsWith("error(kernel(deadThread"));
}

TEST_F(Threads, ANewOneIsNeverAboveMediumNorAboveItsCreator) {
  // The child logs its own priority. A creator of high priority gets a medium child and one of low
  // priority a low child, and both times the creator notes itself first. Read from the newest
  // entry this gives [low creator medium creator].
  define("Child", procedure(0, onSelf("getPriority", "x0") + note("x0") + "return"));
  for (const Priority priority : {Priority::High, Priority::Low}) {
    spawn("putConstant Child x0; callBI Thread.create x0" + note("creator"), priority);
    runUntilIdle();
  }
  EXPECT_EQ(log(), "[low creator medium creator]");
  define("Unary", procedure(1, "return"));
  EXPECT_THAT(call("Thread.create", "Unary"), EndsWith(" 'Nullary Abstraction' 1 nil))"));
  EXPECT_THAT(call("Thread.create", "$Debug.breakpoint"), EndsWith(" 'Abstraction' 1 nil))"));
}

// Each row gives an action of the first of three threads and the log, newest entry first. So
// "[first third second]" means that the first one has given way to both others, and "[third second
// first]" that it has simply gone on.
TEST_F(Threads, GiveWayOnlyWhereAnotherMayNowComeFirst) {
  const std::pair<std::string, const char*> rows[] = {
      {onSelf("preempt"), "[first third second]"},
      {"putConstant Third x0; callBI Thread.preempt x0", "[third second first]"},
      {"putConstant high x1" + onSelf("setPriority", "x1"), "[third second first]"},
      {"putConstant medium x1" + onSelf("setPriority", "x1"), "[first third second]"},
      {"putConstant Third x0; putConstant high x1; callBI Thread.setPriority x0 x1", "[first second third]"},
      {"putConstant Second x0; putConstant low x1; callBI Thread.setPriority x0 x1", "[second third first]"},
  };
  for (const auto& [action, expected] : rows) {
    call("Cell.assign", "Log nil");
    // The action may name Second and Third before their threads exist, because the first thread
    // has to be spawned ahead of them to be first in line. So the names start as variables, new
    // ones for each row, and are unified with the threads afterwards.
    define("Second", qx_makeVariable());
    define("Third", qx_makeVariable());
    spawn(action + note("first"));
    QX_unify(term("Second"), makeThreadValue(spawn(note("second"))));
    QX_unify(term("Third"), makeThreadValue(spawn(note("third"))));
    EXPECT_EQ(log(), expected) << action;
  }
  EXPECT_THAT(evaluate("putConstant top x1" + onSelf("setPriority", "x1")),
              EndsWith(" 'Atom [low medium high]' 2 nil))"));
}

TEST_F(Threads, AStoppedOneRunsOnceWhenItIsResumed) {
  start("T", note("before") + onSelf("suspend") + note("after") + waitFor("X") + note("woken"));
  EXPECT_EQ(log(), "[before]");
  // Being stopped is a mark apart from the state: a thread that has suspended itself is still
  // "runnable".
  EXPECT_EQ(call("Thread.isSuspended", "T") + " " + call("Thread.state", "T"), "true runnable");
  collect();
  // Resuming twice with a stop in between, all before T gets its turn, must not queue it twice, or
  // "after" would appear twice or T would run on wrongly.
  run("putConstant T x0; callBI Thread.resume x0; callBI Thread.suspend x0; callBI Thread.resume x0");
  EXPECT_EQ(log(), "[after before]");

  call("Thread.suspend", "T");
  // The binding ends the wait for X, but T has been stopped meanwhile. It may note "woken" only
  // after the resume that follows.
  bind("X", "1");
  EXPECT_EQ(log(), "[after before]");
  call("Thread.resume", "T");
  EXPECT_EQ(log(), "[woken after before]");
}

TEST_F(Threads, AnInjectedExceptionReachesAThreadInAnyState) {
  collectBetweenSlices();
  start("Blocked", notingException(waitFor("X")));
  start("Stopped", notingException(onSelf("suspend")));
  runUntilIdle();
  call("Thread.injectException", "Blocked one(1)");
  // The exception is still a variable here and is bound to two in the next step. The log must show
  // the value, and the stopped thread must handle it without being resumed.
  call("Thread.injectException", "Stopped E");
  bind("E", "two");
  run(notingException("putConstant three x1" + onSelf("injectException", "x1") + note("unreached")));
  // The thread Blocked has left its wait through the exception, so binding X now must add nothing
  // to the log.
  bind("X", "1");
  EXPECT_EQ(log(), "[three two one(1)]");
}

// A recursion 200 calls deep takes 600 words of frames. Each growth starts where the stack has reached the
// maximum, which it moves up by half, and the environment is told.
TEST_F(Threads, ATaskStackGrowsByHalfAndMovesItsMaximumUpWithIt) {
  call("Property.put", "threads t(max:10)");
  config.standalone = false;
  collect();  // The thread gets a new stack, of the 12 words that "threads.min" gives.
  testing::internal::CaptureStdout();
  EXPECT_EQ(evaluate(R"(proc deep/1
                          testNumber x0 0 more; return
                   more:  inlineMinus1 x0 x0; fastCall deep; return
                        end
                        putConstant 200 x0; fastCall deep; putConstant done x0)"),
            "done");
  std::string told = testing::internal::GetCapturedStdout();
  // The line breaks are dropped, so the messages are compared without regard to where they are
  // broken.
  std::erase(told, '\n');
  EXPECT_EQ(told,
            "*** Task stack maxsize exceeded. Increasing from 30 to 96."
            "*** Task stack maxsize exceeded. Increasing from 96 to 144."
            "*** Task stack maxsize exceeded. Increasing from 144 to 216."
            "*** Task stack maxsize exceeded. Increasing from 216 to 324."
            "*** Task stack maxsize exceeded. Increasing from 324 to 486."
            "*** Task stack maxsize exceeded. Increasing from 486 to 729.");
  // The property counts in units of three words: the maximum of 10 set above is told as 30, and
  // the final 729 words read back as 243. That is the first maximum to hold the 600 words, since
  // 486 is too small.
  EXPECT_EQ(call("Property.get", "'threads.max'"), "243");
}

using Finalization = Threads;

TEST_F(Finalization, ReportsAValueOnceWhenItHasBecomeGarbage) {
  define("Handler", procedure(1, note("x0") + "return"));
  call("Finalize.setHandler", "Handler");
  // The bit array is held by x1 alone, which the next putConstant overwrites, so it becomes
  // garbage. The cell is registered in the same way but stays reachable under the name Log, and
  // must not be reported.
  run("putConstant 0 x0; callBI BitArray.new x0 x0 x1; putConstant $Value.wait x2; callBI Finalize.register "
      "x1 x2;"
      "putConstant Log x1; callBI Finalize.register x1 x2");
  for (int round = 0; round < 2; ++round) {
    collect();
    // The outer brackets are the log, the inner ones the list that the handler was given, with one
    // pair of value and registered handler. The second round must leave it as it is, or the value
    // has been reported twice.
    EXPECT_EQ(log(), "[[<BitArray>|<P/1 Value.wait>]]");
  }
}

TEST_F(Finalization, TakesOnlyEntitiesOfTheTopLevel) {
  EXPECT_EQ(call("Finalize.register", "f(1) Log"),
            "error(kernel(nonGlobal 'Finalize.register' object f(1)))");
  EXPECT_EQ(call("Finalize.register", "Log 4294967296"),
            "error(kernel(nonGlobal 'Finalize.register' handler 4294967296))");
  EXPECT_EQ(call("Finalize.register", "Log _"), "suspended");
  // The atom fails the test for a global entity, which comes before the type test. The cell Log
  // passes the first and fails the second, so it gets a type error instead.
  EXPECT_EQ(call("Finalize.setHandler", "a"), "error(kernel(nonGlobal 'Finalize.setHandler' a))");
  EXPECT_THAT(call("Finalize.setHandler", "Log"), EndsWith(" 'Procedure|Object' 1 nil))"));
  // The cell is an entity, but it is made inside the space, so registering it there is refused in
  // the same way as f(1).
  define("Script", procedure(1, "callBI Cell.new x0 x0; callBI Finalize.register x0 x0; return"));
  EXPECT_EQ(call("Space.new", "Script"), "error(kernel(nonGlobal 'Finalize.register' object <Cell>))");
}

}  // namespace
