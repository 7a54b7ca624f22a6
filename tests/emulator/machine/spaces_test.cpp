/*
 * Tests computation spaces: the status that a script leaves, the effect of outer bindings,
 * propagators, and the operations commit, clone, merge and inject. A test builds a space from a
 * script, reads its status as text, then binds an outer variable or applies an operation and reads
 * again. A small propagator, Watcher, makes it visible when wake-ups happen and where they are
 * queued. Random graphs compare a clone with its original, and a search for queens uses cloning,
 * committing and merging together.
 */
#include "gc/copy.h"
#include "machine/propagation.h"
#include "machine/unify.h"
#include "machine/variable.h"
#include "terms/list.h"
#include "tests/emulator/machine/term_graph.h"
#include "tests/support/machine/machine_test.h"

namespace {

class Spaces : public MachineTest {
 protected:
  // The script's root variable is in x0.
  void newSpace(const char* name, const std::string& script) {
    // The added return lets a script end without one of its own. The space is then kept under its
    // own name, since a later call overwrites Out.
    define("Script", procedure(1, script + "\nreturn"));
    call("Space.new", "Script");
    define(name, term("Out"));
  }

  // Asks with a fresh variable each time, so an earlier answer cannot clash with the new one. A
  // blocked space shows as blocked(_), where the inner variable stands for the status still to
  // come.
  std::string status(const std::string& space) {
    define("Status", qx_makeVariable());
    call("Space.askUnsafe", space + " Status");
    return show("Status");
  }
};

// Three alternatives that bind the root to a, b or c, so the merged result tells which one was
// committed to. The first two have empty guards and bind it afterwards, while the third binds it
// between clause and wait.
const std::string ChooseAbc = R"(
          allocateL1; move x0 y0; createChoice
          nextClause b; emptyClause; getLiteral a y0; return
  b:      nextClause c; emptyClause; getLiteral b y0; return
  c:      lastClause; clause; getLiteral c y0; wait)";

TEST_F(Spaces, EachScriptEndsInItsStatus) {
  // A space that needs a value for Outer stays blocked, as its own binding is only tentative. With
  // Outer 1, getNumber 1 is entailed and getNumber 2 fails, as does 1+1. In the last case the
  // first clause needs 2, so it fails and the remaining one is taken without a choice.
  const std::tuple<std::string, const char*, const char*> cases[] = {
      // The script, its status, and its status once Outer is 1.
      {"getLiteral a x0", "succeeded(entailed)", "succeeded(entailed)"},
      {"callBI Value.wait x0", "succeeded(suspended)", "succeeded(suspended)"},
      {"failure", "failed", "failed"},
      {"exHandler body; return; body: failure", "succeeded(entailed)", "succeeded(entailed)"},
      {ChooseAbc, "alternatives(3)", "alternatives(3)"},
      {"putConstant Outer x0; callBI Value.wait x0", "blocked(_)", "succeeded(entailed)"},
      {"putConstant Outer x0; getNumber 1 x0", "blocked(_)", "succeeded(entailed)"},
      {"putConstant Outer x0; getNumber 2 x0", "blocked(_)", "failed"},
      {"putConstant Outer x1; unify x0 x1", "succeeded(entailed)", "succeeded(entailed)"},
      {"putConstant 1 x0; putConstant 1 x1; putConstant Outer x2; putConstant $Number.'+' x3; tailCall x3 3",
       "blocked(_)", "failed"},
      {"proc inner/1 x1; putConstant Outer x0; getNumber 2 x0; return; end; callBI Space.new x1 x1;"
       "callBI Space.ask x1 x1; getLiteral failed x1",
       "blocked(_)", "succeeded(entailed)"},
      {"allocateL1; putConstant Outer y0; createChoice; nextClause b; clause; getNumber 2 y0; wait; failure;"
       "b: lastClause; emptyClause",
       "blocked(_)", "succeeded(entailed)"}};
  // The second pass collects between slices, so spaces, guards and suspended threads must also
  // survive being moved.
  for (const bool stress : {false, true}) {
    collectBetweenSlices(stress);
    for (const auto& [script, before, after] : cases) {
      define("Outer", qx_makeVariable());
      newSpace("S", script);
      EXPECT_EQ(status("S"), before) << script;
      // What a script told Outer inside its space must not be seen from outside.
      EXPECT_FALSE(qx_isDetermined(term("Outer")));
      bind("Outer", "1");
      EXPECT_EQ(status("S"), after) << script;
    }
  }
}

// Is entailed once its variable is determined.
class Watcher final : public Propagator {
 public:
  // Suspends a new propagator on the variable, as part of the space that is current at the call.
  // The argument must still be undetermined, because its cell is taken as that of a variable. The
  // calling thread goes on without waiting.
  static BuiltinStatus impose(TermWord* x, const int* /*locations*/) {
    qx_varAddSuspension(qx_refCell(qx_follow(x[0])),
                        PropagatorRecord::make(new Watcher(x[0]), machine.currentBoard));
    return StatusProceed;
  }

  size_t sizeOf() const override { return sizeof *this; }
  // The variable is the propagator's one reference into the heap. It has to be updated at every
  // copy, or propagate would read the old place.
  void updateHeapRefs(bool /*collecting*/) override { qx_gcTerm(&variable_); }
  // Runs once the variable is bound, so there is nothing left to wait for: nil fails and any other
  // value is entailed.
  PropagateResult propagate() override {
    return qx_deref(variable_) == atoms::nil ? PropFailed : PropEntailed;
  }
  TermWord getParameters() const override { return qx_makeList({variable_}); }
  ProfileNode* getProfile() const override { return nullptr; }

  static TermWord builtin() { return BuiltinConst::make("watch", 1, 0, impose, true)->term(); }

 private:
  explicit Watcher(TermWord variable) : variable_(variable) {}
  TermWord variable_;
};

TEST_F(Spaces, APropagatorOnAnOuterVariableKeepsItsSpaceOpenUntilTheTopLevelWakesIt) {
  define("Watch", Watcher::builtin());
  newSpace("S", "putConstant Outer x0; marshalledFastCall Watch 1");
  // The verbose answer comes at once, as blocked around a variable. The later status is bound to
  // that variable, so the same Answer shows blocked(succeeded(entailed)) in the end.
  EXPECT_EQ(call("Space.askVerbose", "S Answer"), "suspended");
  EXPECT_EQ(show("Answer"), "blocked(_)");
  // The propagator hangs on a variable of the top level but belongs to S, and this link must
  // survive the collection.
  collect();
  bind("Outer", "1");
  EXPECT_EQ(outcome(), "ok");
  EXPECT_EQ(show("Answer"), "blocked(succeeded(entailed))");
}

TEST_F(Spaces, AWakeUpGoesToItsBoardsQueueOrWhileTheKernelPropagatesToTheGlobalOne) {
  define("Watch", Watcher::builtin());
  newSpace("S", "putConstant Outer x0; marshalledFastCall Watch 1");
  run("putConstant Top x0; marshalledFastCall Watch 1; putConstant Later x0; marshalledFastCall Watch 1");

  // While the flag is set, both wake-ups go to the global queue: the one for Outer, which belongs
  // to S, and the one for Top at the root. The root's own queue is not even created.
  globalPropagationFlag = true;
  EXPECT_EQ(qx_unifyTerms(term("Outer#Top"), term("1#2")), StatusProceed);
  // Must be cleared before Later is bound, or that wake-up would go to the global queue too.
  globalPropagationFlag = false;
  int caught = 0;
  // Nothing runs the propagators taken here, so their mark as scheduled is removed by hand.
  for (; !globalPropagationQueue.empty(); ++caught)
    globalPropagationQueue.take()->clear(PropagatorFlag::Scheduled);
  EXPECT_EQ(caught, 2);
  EXPECT_EQ(machine.rootBoard->propagationQueue, nullptr);

  EXPECT_EQ(qx_unifyTerms(term("Later"), term("3")), StatusProceed);
  // The root board gets its queue only with the first propagator scheduled on it: it was null
  // above and exists after one wake-up.
  ASSERT_NE(machine.rootBoard->propagationQueue, nullptr);
  EXPECT_EQ(machine.rootBoard->propagationQueue->size(), 32U);
  runUntilIdle();
}

TEST_F(Spaces, APropagatorThatFailsAtTheTopLevelDoesNotStallTheOthers) {
  define("Watch", Watcher::builtin());
  run("putConstant A x0; marshalledFastCall Watch 1; putConstant B x0; marshalledFastCall Watch 1");
  // The count of threads includes propagators, and both watchers are in it here.
  const int propagatorsBefore = machine.rootBoard->threadCount;
  bind("A#B", "nil#1");
  EXPECT_EQ(raised(), "failure");
  // The watcher of A fails on nil, and the one of B must still run and be entailed. Both have then
  // left the count.
  EXPECT_EQ(machine.rootBoard->threadCount, propagatorsBefore - 2);
}

TEST_F(Spaces, CommitNarrowsTheChoiceAndClonesAreIndependent) {
  newSpace("S", ChooseAbc);
  // Each of these lies partly or wholly outside 1 to 3 or runs backwards, and has to leave the
  // choice as it was.
  for (const char* outOfRange : {"S 5", "S 3#2", "S 0#2"}) {
    call("Space.commit", outOfRange);
    EXPECT_EQ(status("S"), "alternatives(3)");
  }
  // Cloned while all three alternatives are open, so what S commits to later must not show in the
  // clone.
  call("Space.clone", "S");
  define("Clone", term("Out"));
  call("Space.commit", "S 2#3");
  EXPECT_EQ(status("S"), "alternatives(2)");
  // The alternatives left by 2#3 are numbered anew from 1, so 2 now means the former third one and
  // S ends in c.
  call("Space.commit", "S 2");
  call("Space.commit", "Clone 1");
  EXPECT_EQ(call("Space.ask", "S"), "succeeded");
  EXPECT_EQ(call("Space.commit", "S 1"), "error(kernel(spaceNoChoice <Space>))");
  EXPECT_EQ(call("Space.merge", "S"), "c");
  EXPECT_EQ(call("Space.merge", "Clone"), "a");
  EXPECT_EQ(call("Space.merge", "S"), "error(kernel(spaceMerged <Space>))");
  EXPECT_EQ(call("Space.ask", "S"), "merged");
}

TEST_F(Spaces, MergingTellsTheScriptAndLetsTheThreadsGoOn) {
  // Outer is bound only tentatively until the merge makes it a for the top level. The thread that
  // waits for the root moves along with it.
  newSpace("S",
           "putConstant Outer x1; getLiteral a x1; callBI Value.wait x0; putConstant Done x1; unify x0 x1");
  call("Space.merge", "S");
  // Out is the root variable that merge returned. Binding it wakes the merged thread, which passes
  // the value on to Done.
  bind("Out", "go");
  EXPECT_EQ(show("Outer#Done"), "a#go");

  newSpace("Sibling", ChooseAbc);
  // Merges one space inside another, so the open choice of Sibling becomes that of Heir and is
  // committed to there.
  newSpace("Heir", "putConstant Sibling x1; callBI Space.merge x1 x1; unify x0 x1");
  EXPECT_EQ(status("Heir"), "alternatives(3)");
  call("Space.commit", "Heir 2");
  EXPECT_EQ(call("Space.merge", "Heir"), "b");
}

TEST_F(Spaces, AFailedSpaceIgnoresWhatIsDoneToItAndOnlyAParentMayChangeOne) {
  newSpace("S", "getLiteral a x0");
  define("Clash", procedure(1, "getLiteral b x0; return"));
  // Other is not the parent of S, so its injection must raise. The handler gets the exception in
  // x0 and takes field 1 twice, from error(kernel(spaceParent ...)) to kernel(...) to the name
  // itself. If nothing is raised, the closing failure leads to another exception, which does not
  // pass this test.
  newSpace("Other", R"(exHandler body; inlineDot x0 1 x0; inlineDot x0 1 x0; getLiteral spaceParent x0; return
                 body: putConstant S x0; putConstant Clash x1; callBI Space.inject x0 x1; failure)");
  EXPECT_EQ(status("Other"), "succeeded(entailed)");
  // The root is already a, so telling it b makes S fail. Injecting again is ignored, a clone is
  // failed as well, and only merging fails at the top level.
  call("Space.inject", "S Clash");
  collect();
  EXPECT_EQ(call("Space.inject", "S Clash"), "ok");
  call("Space.clone", "S");
  EXPECT_EQ(status("Out"), "failed");
  EXPECT_EQ(call("Space.merge", "S"), "failure");
}

// The names are debugging aids, and a clone takes them over only while locations are kept as well.
TEST_F(Spaces, ACloneNamesItsVariablesOnlyWhileLocationsAreKept) {
  for (const bool keeps : {false, true}) {
    machine.propLocation = keeps;
    // The root becomes a record around the named variable, and the wait keeps the script suspended
    // on it.
    newSpace("S", R"(createVariable x1; putConstant 'Local' x2; callBI Value.nameVariable x1 x2
                     putRecord f 1 x2; setValue x1; unify x0 x2; callBI Value.wait x1)");
    call("Space.clone", "S");
    define("Clone", term("Out"));
    EXPECT_EQ(call("Space.merge", "Clone"), keeps ? "f(Local<simple>)" : "f(_<simple>)");
    // The original keeps its name in both rounds, so a name can be lost only in copying.
    EXPECT_EQ(call("Space.merge", "S"), "f(Local<simple>)");
  }
}

TEST_F(Spaces, ACloneHasItsOwnCopiesOfWhatIsLocalAndSharesTheRest) {
  // The fixed seed gives the same graphs in every run. It is static because makeGraph, a plain
  // function pointer, cannot capture it.
  static std::mt19937 random(3);
  const BuiltinFunction makeGraph = [](TermWord* x, const int*) {
    // Builds the graph over one term from outside, x[0], and three that belong to the space in
    // which the builtin runs: a variable, a name and a cell.
    x[1] = qx_makeList(makeRandomGraph(random, 40,
                                       {x[0], qx_makeVariable(), qx_makeName(qx_currentBoard()),
                                        heapNew<CellConst>(qx_currentBoard(), qx_makeVariable())->term()}));
    return StatusProceed;
  };
  define("MakeGraph", BuiltinConst::make("makeGraph", 1, 1, makeGraph, true)->term());
  for (int round = 0; round < 50; ++round) {
    // Alternates between a list pair and a tuple of two, as the copy may treat them differently.
    // It is made at the top level and is thus outside the space.
    define("Shared", qx_makeFreshRecord(round % 2 ? atoms::cons : atoms::hash, ArityWord::tuple(2)));
    // Moves the root to the second argument, so the graph becomes the root of the space.
    newSpace("S", "move x0 x1; putConstant Shared x0; marshalledFastCall MakeGraph 2");
    // Named, since the run below may collect.
    define("Original", qx_as<SpaceConst>(term("S"))->spaceBoard->spaceActor()->rootVariable);
    const std::string before = describeGraph(term("Original"));
    define("Out", qx_makeVariable());
    run("putConstant S x0; callBI Space.clone x0 x0; callBI Space.merge x0 x0; putConstant Out x1; unify x0 "
        "x1");
    // Copying must leave the original as it was, and the copy must have the same shape, with its
    // sharing and cycles.
    ASSERT_EQ(describeGraph(term("Original")), before);
    ASSERT_EQ(describeGraph(term("Out")), before);
    const auto mine = qx_listToVector(term("Original"));
    const auto theirs = qx_listToVector(term("Out"));
    // The first field of the shared record is an outer variable, and the clone must lead to that
    // same variable and not to a copy.
    ASSERT_EQ(qx_follow(RecordView(theirs[0])[0]), qx_follow(RecordView(term("Shared"))[0]));
    // The remaining elements are local, so equal words would mean that the clone still points into
    // the original.
    for (size_t index = 1; index < mine.size(); ++index) ASSERT_NE(mine[index], theirs[index]);
  }
}

// Places a queen in each of N rows by a choice for each column, and counts the solutions depth first.
const std::string Queens = R"(
          proc safe/3                                   % Column, Distance, Others
            testList x2 done; getVarVar x3 x2
            inlineMinus x0 x3 x3; callBI Number.abs x3 x3
            testNumber x3 0 notSame; failure
  notSame:  testBI Value.'==' x3 x1 x4 next; failure
  next:     inlinePlus1 x1 x1; fastTailCall safe
  done:     return
          end
          proc pick/1                                   % One of 1 to N
            testNumber x0 1 several; funReturn x0
  several:  allocateL1; move x0 y0; createChoice
            nextClause lower; emptyClause; funReturn y0
  lower:    lastClause; emptyClause; move y0 x0; inlineMinus1 x0 x0; deAllocateL1; fastTailCall pick
          end
          proc place/2                                  % RowsLeft, Others
            testNumber x0 0 more; return
  more:     allocateL3; moveMove x0 y0 x1 y1; putConstant N x0; fastCall pick; getReturn y2
            move y2 x0; putConstant 1 x1; move y1 x2; fastCall safe
            putList x1; setValue y2; setValue y1; move y0 x0; inlineMinus1 x0 x0; deAllocateL3; fastTailCall place
          end
          proc count/1
            callBI Space.ask x0 x1; match x1 choice failed=>none succeeded=>one
  none:     putConstant 0 x0; funReturn x0
  one:      callBI Space.merge x0 x1; putConstant 1 x0; funReturn x0
  choice:   allocateL1; callBI Space.clone x0 x2; move x2 y0
            putConstant 1 x1; callBI Space.commit x0 x1; fastCall count; getReturn x2
            move y0 x0; move x2 y0; putConstant 2 x1; callBI Space.commit x0 x1; fastCall count; getReturn x1
            move y0 x0; inlinePlus x0 x1 x0; funReturn x0
          end
          proc script/1 x0; putConstant N x0; putConstant nil x1; fastTailCall place; end
          callBI Space.new x0 x0; fastCall count; getReturn x0)";

// Each choice in pick has two alternatives, the current number or a smaller one. So count clones
// the space, commits the original to 1 and the clone to 2, and adds both results, with 0 for a
// failed space and 1 for a solved one. The clone waits in y0 during the first count, where a
// collection must find it.
TEST_F(Spaces, SearchByCloningCountsTheQueens) {
  for (const bool stress : {false, true}) {
    collectBetweenSlices(stress);
    for (const auto& [size, solutions] : {std::pair{"6", "4"}, {"8", "92"}}) {
      // The text names N as a constant, so N must be defined before each evaluation.
      define("N", term(size));
      EXPECT_EQ(evaluate(Queens), solutions);
    }
  }
}

}  // namespace
