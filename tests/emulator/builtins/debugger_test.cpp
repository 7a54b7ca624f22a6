// The Debug and Browser modules, used as the two tools use them.

#include <cstring>

#include "builtins/thread_value.h"
#include "tests/emulator/builtins/builtin_test.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;

// Line 10 calls a procedure, which adds on line 3; line 11 waits for Go.
constexpr char Program[] = R"(
  proc next/2 x2
    allocateL 1; move x1 y0; putConstant 1 x1
    debugEntry 'lib/next.qx' 3 4 'call/f'
    callBI Number.'+' x0 x1 x0
    debugExit 'lib/next.qx' 3 9 'call/f'
    unify x0 y0; deAllocateL; return
  end
  localVarname 'Result'
  putConstant Next x0; unify x0 x2
  putConstant 41 x0; putConstant Sum x1
  debugEntry 'main.qx' 10 0 'call/c'
  call x2 2
  debugExit 'main.qx' 10 8 'call/c'
  putConstant Go x0; callBI Value.wait x0
)";

// Runs a thread named T under the debugger and reads what it reports. Events is the part of the
// event stream that has not been read yet, and Event is the last one read, so both names change as
// a test goes on.
class Debugger : public BuiltinTest {
 protected:
  Debugger() {
    collectBetweenSlices();
    call("Property.put", "'internal.debug' true");
    make("Events", "Debug.getStream");
  }

  // The program, stopped before its first instruction.
  void launch(const char* code = Program) {
    // The thread is marked as stopped before it gets to run, so a test can set flags and
    // breakpoints first and then start it with resume.
    ThreadRecord* thread = spawn(code);
    thread->set(ThreadFlag::Stopped);
    define("T", makeThreadValue(thread));
  }

  // The leading space lets the results be strung together, and also lets one serve as a further
  // input of a call, as in T followed by a frameID. A missing field gives an empty text.
  static std::string fieldOf(TermWord record, const char* feature) {
    const TermWord field = qx_recordField(record, qx_atomFromString(feature));
    return field ? " " + show(field) : "";
  }

  // Fields that the event lacks leave no trace, so the same function describes a call, as in
  // "entry 10 0 <P/2 next> [41 _]", and a bare "blocked".
  static std::string summary(TermWord record) {
    std::string text = show(RecordView(record).label());
    for (const char* feature : {"line", "column", "data", "args", "exc"}) text += fieldOf(record, feature);
    return text;
  }

  // The new events, all of which must be about T. The last is then named Event.
  std::string events() {
    std::string text;
    // The stream ends in an unbound variable, which is no pair and so ends the loop. Events moves
    // on with each turn, so the next call reports only what came later; if nothing did, Event
    // keeps its old value.
    for (TermWord rest = term("Events"); qx_isPair(rest); rest = term("Events")) {
      define("Event", qx_follow(qx_head(rest)));
      define("Events", qx_tail(rest));
      EXPECT_EQ(fieldOf(term("Event"), "thr"), " " + show("T"));
      text += (text.empty() ? "" : "; ") + summary(term("Event"));
    }
    return text;
  }

  std::string resume() {
    call("Thread.resume", "T");
    return events();
  }
};

TEST_F(Debugger, StepsIntoAndOutOfEveryCall) {
  launch();
  call("Debug.setTraceFlag", "T true");
  call("Debug.setStepFlag", "T true");
  EXPECT_EQ(resume(), "entry 10 0 <P/2 next> [41 _]");
  EXPECT_EQ(call("Debug.checkStopped", "T"), "true");
  EXPECT_EQ(
      fieldOf(term("Event"), "file") + fieldOf(term("Event"), "kind") + fieldOf(term("Event"), "origin"),
      " 'main.qx' 'call/c' debugFrame");
  EXPECT_EQ(resume(), "entry 3 4 <P/3 Number.'+'> [41 1 _]");
  // The frame belongs to the body of next, whose y0 carries the name Result from localVarname. It
  // holds the caller's variable, which is bound only after the addition.
  EXPECT_EQ(call("Debug.getFrameVariables", "T" + fieldOf(term("Event"), "frameID")),
            "v('G':nil 'Y':['Result'#_])");
  // The arguments are read again at the exit, when the output is known: first 42 from the
  // addition, then the same 42 in Sum.
  EXPECT_EQ(resume(), "exit 3 9 <P/3 Number.'+'> [41 1 42]");
  EXPECT_EQ(resume(), "exit 10 8 <P/2 next> [41 42]");
  // Here the thread waits for Go and is not stopped by the debugger, so the binding alone lets it
  // run to its end, without another resume.
  EXPECT_EQ(resume(), "blocked");
  bind("Go", "unit");
  EXPECT_EQ(events(), "ready; term");
  EXPECT_EQ(call("Debug.getTaskStack", "T ~1 true"), "nil");
}

TEST_F(Debugger, StopsAtABreakpointAndStepsOverTheRest) {
  launch();
  EXPECT_EQ(call("Debug.breakpointAt", "'/other/place/next.qx' 10 true"), "false");
  EXPECT_EQ(call("Debug.breakpointAt", "'/other/place/next.qx' 3 true"), "true");
  call("Debug.breakpointAt", "'main.qx' 10 true");
  EXPECT_EQ(call("Debug.breakpointAt", "'main.qx' 10 false"), "true");
  EXPECT_EQ(resume(), "breakpoint; entry 3 4 <P/3 Number.'+'> [41 1 _]");

  call("Debug.getTaskStack", "T ~1 true");
  std::vector<std::string> frames;
  for (const TermWord frame : ListElements(term("Out")))
    frames.push_back(summary(frame) + fieldOf(frame, "vars"));
  // The innermost frame comes first. The outer frame has nil for its Y variables, because the main
  // program allocates none.
  EXPECT_THAT(frames, testing::ElementsAre("entry 3 4 <P/3 Number.'+'> [41 1 _] v('G':nil 'Y':['Result'#_])",
                                           "entry 10 0 <P/2 next> [41 _] v('G':nil 'Y':nil)"));
  call("Debug.getTaskStack", "T 2 false");
  const std::string outerFrame = fieldOf(qx_listToVector(term("Out")).at(1), "frameID");
  call("Debug.setStepFlag", "T false");
  call("Debug.threadUnleash", "T" + outerFrame);
  EXPECT_EQ(resume(), "exit 10 8 <P/2 next> [41 42]");

  EXPECT_THAT(call("Debug.procedureCoord", "Next"), testing::StartsWith("def('PC':"));
  call("Property.put", "'internal.debug' false");
  EXPECT_THAT(call("Debug.procedureCoord", "$Value.wait"), EndsWith(" 'Procedure (no builtin)' 1 nil))"));
}

TEST_F(Debugger, IsToldOfAnExplicitBreakpointOnceAndOfAnUncaughtException) {
  launch("callBI Debug.breakpoint; callBI Debug.breakpoint; putConstant oops x0; callBI Exception.raise x0");
  // 65543 is 65536+7, so 7 is what remains of it.
  call("Debug.setId", "T 65543");
  EXPECT_EQ(call("Debug.getId", "T") + " " + call("Debug.getParentId", "T"), "7 1");
  // Only the low 16 bits of an integer of any size are an id.
  const std::pair<std::string, std::string> ids[] = {
      {"~1", "65535"}, {"1099511627784", "8"}, {"~1099511627784", "65528"}};
  // Negative numbers count as two's complement: ~1 gives 65535, and ~1099511627784, which is
  // -(2^40+8), gives 65536-8 = 65528.
  for (const auto& [given, kept] : ids) {
    call("Debug.setId", "T " + given);
    EXPECT_EQ(call("Debug.getId", "T"), kept) << given;
  }
  // The program calls the breakpoint builtin twice in a row, but a single event stands before the
  // exception.
  EXPECT_EQ(resume(), "breakpoint; exception oops");
  EXPECT_EQ(call("Debug.checkStopped", "T"), "true");
}

TEST_F(Debugger, KeepsAnEventFromASpaceThatFailsLater) {
  // The exception carries the root variable of the space and a cell made inside it, two things
  // that belong to the space and not to the top level, where the event is read.
  define("Script", procedure(1,
                             "callBI Cell.new x0 x1; putRecord oops 2 x2; setValue x0; setValue x1;"
                             "callBI Exception.raise x2"));
  make("Space", "Space.new", "Script");
  EXPECT_THAT(show("Events"), HasSubstr("exception(exc:oops(_ <Cell>)"));
  define("Fail", procedure(1, "failure"));
  // Once the space has failed, a collection leaves unit in place of its variable and its cell, but
  // the event itself stays in the stream.
  call("Space.inject", "Space Fail");
  collect();
  EXPECT_THAT(show("Events"), HasSubstr("exception(exc:oops(unit unit) thr:<Thread"));
}

// The thread that runs the propagators that a traced thread wakes is traced as any thread that it makes.
TEST_F(Debugger, FollowsThePropagatorsThatATracedThreadWakes) {
  call("FDB.tellConstraint", "0#20 X");
  call("FDB.tellConstraint", "0#20 Y");
  call("FDP.lessEqOff", "X Y 0");
  launch("putConstant 5#6 x0; putConstant Y x1; callBI FDB.tellConstraint x0 x1");
  call("Debug.setTraceFlag", "T true");
  call("Thread.resume", "T");
  // The stream is walked by hand because events() expects every event to be about T, and here a
  // second thread ends as well.
  std::vector<std::string> told;
  for (const TermWord event : ListElements(term("Events"))) {
    const bool ofT = show(qx_recordField(event, qx_atomFromString("thr"))) == show("T");
    told.push_back(show(RecordView(event).label()) + (ofT ? " of T" : " of another"));
  }
  EXPECT_THAT(told, testing::ElementsAre("term of T", "term of another"));
  // T narrows Y to 5 or 6, and the propagator for X =< Y then lowers the upper bound of X from 20
  // to 6.
  EXPECT_EQ(show("X#Y"), "_{0#6}#_{5 6}");
}

TEST_F(Debugger, CanTurnBlockingIntoAnException) {
  call("Property.put", "'internal.debug' false");
  launch("putConstant _ x0; callBI Value.wait x0");
  call("Debug.setRaiseOnBlock", "T true");
  EXPECT_EQ(call("Debug.getRaiseOnBlock", "T"), "true");
  // The variable has no other reference, so an ordinary wait would last forever; with the flag
  // set, the wait raises an error instead.
  EXPECT_THAT(call("Thread.resume", "T"), testing::StartsWith("error(kernel(block"));
}

class Browser : public BuiltinTest {
 protected:
  // A space whose script runs the code with Cell in x1 and its root variable in x0.
  void newSpace(const std::string& code) {
    // The name Cell is put into the script here, so a test that wants another cell must rename it
    // before it calls newSpace.
    define("Script", procedure(1, "putConstant Cell x1;" + code + "; return"));
    make("Space", "Space.new", "Script");
  }
};

TEST_F(Browser, SeesThroughChunksAndVariables) {
  make("Chunk", "Chunk.new", "a(x y b:z)");
  EXPECT_EQ(call("Browser.chunkWidth", "Chunk") + " " + call("Browser.chunkArity", "Chunk"), "3 [1 2 b]");
  // An object's attributes are counted with its class's features, but only the latter are listed.
  EXPECT_EQ(call("Browser.chunkWidth", "Object") + " " + call("Browser.chunkArity", "Object"), "2 nil");
  EXPECT_EQ(call("Browser.chunkWidth", "Port") + " " + call("Browser.chunkArity", "Port"), "0 nil");
  EXPECT_THAT(call("Browser.chunkArity", "f(1)"), EndsWith(" 'Chunk' 1 nil))"));
  EXPECT_EQ(call("Browser.recordCIsVarB", "_") + " " + call("Browser.recordCIsVarB", "a"), "false true");
  // The expected size is the length of the text in which h and 3 are each replaced by three
  // commas, 15 characters.
  EXPECT_EQ(call("Browser.getTermSize", "f(g(h) 2 3) 1 2"), std::to_string(std::strlen("f(g(,,,) 2 ,,,)")));
  // A collection moves variables, so the addresses are compared within one slice.
  const std::string addresses =
      "putConstant X x1; callBI Browser.addr x1 x2; callBI Browser.addr x1 x3; putConstant Y x1; "
      "callBI Browser.addr x1 x4; callBI Value.== x2 x3 x5; callBI Value.== x2 x4 x6; putRecord '#' 2 x0; "
      "setValue x5; setValue x6";
  EXPECT_EQ(evaluate(addresses), "true#false");

  call("Browser.getsBoundB", "X Bound");
  // The number 1 is already a value and will not be bound later, so Never stays unbound, while
  // Bound becomes true as soon as X gets its value.
  call("Browser.getsBoundB", "1 Never");
  collect();
  EXPECT_EQ(show("Bound#Never"), "_#_");
  bind("X", "1");
  EXPECT_EQ(show("Bound#Never"), "true#_");
}

TEST_F(Browser, FeedsATopLevelStreamFromInsideASpace) {
  make("Cell", "Cell.new", "Feed");
  newSpace(
      "putConstant Outer x2; getLiteral guess x2; putConstant one x3; callBI Browser.deepFeed x1 x3;"
      "putConstant two x3; callBI Browser.deepFeed x1 x3; callBI Value.isDet x2 x3; unify x0 x3");
  // Both elements reach the top level although the space is not merged yet, while the guess for
  // Outer stays inside the space.
  EXPECT_EQ(show("Feed") + " " + call("Value.isDet", "Outer"), "one|two|_ false");
  // The root holds the answer of isDet after the two feeds, so true means that the space had its
  // own binding of Outer back by then.
  EXPECT_EQ(call("Space.merge", "Space"), "true");
}

TEST_F(Browser, FeedsOnceWhenTheTailCannotBeBoundYet) {
  call("Value.future", "Owned");
  // Out is still the future that the call before has answered, so the stream of this cell ends in
  // something that a feed cannot bind.
  make("Cell", "Cell.new", "Out");
  EXPECT_EQ(call("Browser.deepFeed", "Cell one"), "ok");
  // The binding agrees with the element fed earlier, so one appears a single time, and Rest
  // becomes the tail that the second feed extends.
  bind("Owned", "one|Rest");
  call("Browser.deepFeed", "Cell two");
  EXPECT_EQ(show("Owned"), "one|two|_");
}

TEST_F(Browser, AFeedThatContradictsItsSpaceFailsIt) {
  make("Cell", "Cell.new", "Feed");
  // The script runs as soon as the space is made, so the capture has to start before newSpace.
  testing::internal::CaptureStderr();
  // Inside the space Feed is taken to be nil, but the feed makes it a pair at the top level. The
  // two cannot both hold when the space is entered again, so it fails.
  newSpace(
      "exHandler body; return\nbody: putConstant Feed x2; getLiteral nil x2; callBI Browser.deepFeed x1 x2");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("deep: install back"));
  EXPECT_EQ(call("Space.ask", "Space"), "failed");
  EXPECT_EQ(show("Feed"), "nil|_");
}

TEST_F(Browser, FeedsNothingToACellWhoseSpaceNoLongerHolds) {
  // A collection drops the cells of a failed space and leaves unit in their place, so the cell is looked at
  // between none until the end.
  collectBetweenSlices(false);
  make("Cell", "Cell.new", "Inner|_");
  // The new cell is fed to the top level, which binds Inner to a cell that lives in the space.
  // Writing to it later means entering the space, where Outer is guess.
  newSpace("putConstant Outer x2; getLiteral guess x2; callBI Cell.new x0 x2; callBI Browser.deepFeed x1 x2");
  // The first call finds out that the space has failed, and the second finds it dead.
  for (const std::string before : {"putConstant Outer x0; getLiteral wrong x0;", ""}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(evaluate(before + callCode("Browser.deepFeed", "Inner one")), "failure");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("deep: install"));
    // The cell still holds its unbound variable, so neither attempt has written to it.
    EXPECT_EQ(call("Space.ask", "Space") + " " + call("Cell.access", "Inner"), "failed _");
  }
  collect();
  EXPECT_EQ(show("Inner"), "unit");
}

}  // namespace
