// What brute force cannot see: how much each propagator infers without search, when it is done, and how its
// builtin treats arguments that are not ready.
#include <gmock/gmock.h>

#include <numeric>

#include "constraints/fs_variable.h"
#include "constraints/propagator_base.h"
#include "machine/unify.h"
#include "scheduler/scheduler.h"
#include "scheduler/time_slice.h"

#include "tests/support/constraints/set_story.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

using FsPropagationTest = MachineTest;

TEST_F(FsPropagationTest, Algebra) {
  expectStories({
      {"set([1 2] 1#4 X) set(1 1#5 Y) set(3 [1 3#9] Z) intersection(X Y Z) ? X Y Z",
       "_{{1#3}..{1#4}}#{3#4} _{{1 3}..{1 3#5}}#{2#4} _{{1 3}..{1 3 4}}#{2#3} stuck"},
      {"set(nil 1#3 X) set(nil 1#3 Y) intersection(X Y {}) eq(X {1}) ? Y", "_{{}..{2 3}}#{0#2} entailed"},
      {"set(nil 1#2 X) intersection(X {1#3} Z) eq(Z {2}) ? X", "{2}#1 entailed"},
      {"set(1 1#2 X) set(nil 2#5 Y) set(3 1#4 Z) union(X Y Z) ? Y Z",
       "_{{3}..{2#4}}#{1#3} _{{1 3}..{1#4}}#{2#4} stuck"},
      {"set(1 1#3 Y) union({1} Y Z) ? Z", "_{{1}..{1#3}}#{1#3} entailed"},
      {"set(nil 1#2 X) union(X Y {}) ? X Y", "{}#0 {}#0 entailed"},
      {"diff({1#3} {2} Z) ? Z", "{1 3}#2 entailed"},
      {"set(1 1#5 X) set(nil 1#3 Y) diff(X Y {2}) ? X Y", "_{{1 2}..{1#3}}#{2#3} _{{1}..{1 3}}#{1#2} stuck"},
      {"set(1 1#5 X) set(nil 1#3 Y) cardRange(0 2 Y) subsume(X Y) ? X Y",
       "_{{1}..{1#3}}#{1#2} _{{1}..{1#3}}#{1#2} stuck"},
      {"set(nil 5 Y) distinct({5} Y) ? Y", "{}#0 entailed"},
      {"set([1 2] 1#3 X) distinct(X {1 2}) ? X", "{1#3}#3 entailed"},
      {"set(1 1#3 X) set(nil 2#3 Y) distinct(X Y)", "entailed"},
  });
}

TEST_F(FsPropagationTest, SetAndInteger) {
  expectStories({
      {"dom(1#3 D) set(nil 3#9 S) include(D S) ? D S", "3 _{{3}..{3#9}}#{1#7} entailed"},
      {"dom(1#2 D) set(1#2 1#9 S) include(D S)", "entailed"},
      {"dom(1#2 D) set(1 1#3 S) exclude(D S) ? D S", "2 _{{1}..{1 3}}#{1#2} entailed"},
      {"dom(5#6 D) set(nil 1#3 S) exclude(D S)", "entailed"},
      {"dom(2#3 D) card(S D) ? S", "_{{}..{0#134217726}}#{2#3} stuck"},
      {"set(1 1#3 S) card(S D) ? D", "_{1#3} stuck"},
      {"set(4 [2 4#9] S) min(S D) dom(3#9 D) ? D S", "4 _{{4}..{4#9}}#{1#6} entailed"},
      {"set(3 0#5 S) max(S D) dom(0#4 D) ? D S", "_{3 4} _{{3}..{0#4}}#{1#5} stuck"},
      // One pass: 6 leaves D after S has been cut at 6, and S is cut at 4 only by the next.
      {"set(nil 0#5 S) cardRange(5 6 S) dom([2#4 6] D) max(S D) ? S D", "_{{}..{0#5}}#{5#6} _{2#4} stuck"},
      // D is determined after S has been cut at its old end, so S may still hold 3, or 5, which it must not.
      {"set(nil [3 4] S) dom([2 4] D) min(S D) ? D", "4 stuck"},
      {"set(nil [3 4] S) dom([2 4] D) min(S D) eq(S {3 4})", "failed"},
      {"set(nil [4 5] S) dom([4 6] D) max(S D) eq(S {4 5})", "failed"},
      {"set(nil 1#3 S) isIn(1 S A) isIn(2 S B) isIn(3 S true) isIn(~1 S C) set(1 [1 3] S) ? A B C S",
       "true false false _{{1}..{1 3}}#{1#2} stuck"},
  });
}

TEST_F(FsPropagationTest, Reified) {
  expectStories({
      {"set(1 1#3 X) set(nil 2#3 Y) equalR(X Y B) ? B", "0 entailed"},
      {"set(1 1#3 X) set(nil 1#2 Y) equalR(X Y B) eq(B 1) ? X", "_{{1}..{1 2}}#{1#2} entailed"},
      {"dom(1#2 D) set(1#2 1#3 S) includeR(D S A) set(nil 3#4 T) includeR(D T B) ? A B", "1 0 entailed"},
      {"set(nil 1#3 S) isInR(2 S B) eq(B 1) isInR(3 S 0) isInR(9 S C) ? S C",
       "_{{2}..{1 2}}#{1#2} 0 entailed"},
      {"bounds({1#3} S 7 D B) ? S D B", "_{{}..{1#3}}#{0#3} _{0#7} _{0#1} stuck"},
      {"bounds({1#3} S 7 D B) dom(1#9 D) ? S D B", "{1#3}#3 7 1 entailed"},
      {"bounds({1} S ~1 D B) ? S D B", "{}#0 0 0 entailed"},
      {"boundsN([{1} {2 3}] [S T] [4 5] [D E] [A B]) eq(A 1) set(nil 2 T) ? S T D E B",
       "{1}#1 {}#0 4 0 0 entailed"},
      {"dom(0#1 A) dom(0#1 B) dom(0#5 C) partitionReified([{1 2} {3 9} {2 3}] {1#3} [A C B]) ? A C B",
       "1 _{1#5} 0 stuck"},
      {"dom(0#1 A) dom(0#1 B) dom(0#1 C) partitionReified([{0#99} {50#134217726} {100#134217726}] "
       "{0#134217726} [A B C])"
       " ? A B C",
       "1 0 1 entailed"},
  });
}

TEST_F(FsPropagationTest, Vectors) {
  expectStories({
      {"set(nil 1#4 X) set(nil 1#4 Y) disjointN([{1} X Y]) set(2 1#4 X) ? X Y",
       "_{{2}..{2#4}}#{1#3} _{{}..{3 4}}#{0#2} stuck"},
      {"set(nil 1 X) set(nil 2 Y) unionN([X {} Y] {1 2}) ? X Y", "{1}#1 {2}#1 entailed"},
      {"set(1 1#2 X) set(nil 3 Y) set(nil 0#9 S) unionN([X Y] S) eq(Y {}) ? S", "_{{1}..{1 2}}#{1#2} stuck"},
      {"set(nil 0#9 S) unionN(nil S) ? S", "{}#0 entailed"},
      {"set(nil compl(nil) X) partition([{1} X] {1#3}) ? X", "{2 3}#2 entailed"},
      {"set(nil 1#2 X) set(nil 0#9 S) partition([{} X] S) ? S", "_{{}..{1 2}}#{0#2} entailed"},
  });
}

TEST_F(FsPropagationTest, Order) {
  const std::string three = "dom(0#20 A) dom(0#20 B) dom(0#20 C) ";
  expectStories({
      {"set([2 5] compl([0 8]) S) convex(S) ? S", "_{{2#5}..{1#7}}#{4#7} stuck"},
      {"set(5 0#9 X) set(nil 0#9 Y) set(8 0#9 Z) seq([X Y Z]) ? X Y Z",
       "_{{5}..{0#7}}#{1#8} _{{}..{6 7}}#{0#2} _{{8}..{6#9}}#{1#4} stuck"},
      {three + "match({3 6 9} [A B C]) ? A B C", "3 6 9 entailed"},
      {three + "set([2 9] 2#9 S) match(S [A B C]) dom(4#5 B) ? S A B C",
       "_{{2 9}..{2 4 5 9}}#3 2 _{4 5} 9 stuck"},
      {three + "set(1 1#9 S) minN(S [A]) ? A", "1 entailed"},
      {three + "maxN({1 5 8} [A B]) ? A B", "5 8 entailed"},
      {three + "set(nil 0#9 S) maxN(S [A 7]) ? S A", "_{{7}..{0#7}}#{2#8} _{0#6} stuck"},
  });
}

// Also with a collection at every slice, which shows a stream that a program made cyclic as the pair itself.
TEST_F(FsPropagationTest, MonitorsWriteAndReadTheirStreams) {
  for (const bool collects : {false, true}) {
    collectBetweenSlices(collects);
    expectStories({
        {"monitorIn({2 5 100} L) ? L", "[2 5 100] entailed"},
        {"set(nil 0#9 S) monitorIn(S L) set(7 0#9 S) set([3 1] 0#9 S) ? L", "7|1|3|_<simple> stuck"},
        {"set(1 0#9 S) monitorIn(S L) eq(L 1|4|T) set(2 0#9 S) eq(T 2|nil) ? S", "{1 2 4}#3 entailed"},
        {"set(nil compl(nil) S) monitorOut(S L) exclude(4 S) eq(L 4|~1|70|T) eq(T nil) ? S",
         "{0#3 5#69 71#134217726}#134217725 entailed"},
        {"set(nil 0#9 S) eq(L 1|2|L) monitorIn(S 3|T) eq(T L)", "failed"},
        {"set(nil 0#9 S) monitorIn(S 10|_)", "failed"},
        // As including them, putting integers outside the universe on the stream does nothing.
        {"set(nil 0#9 S) monitorIn(S ~1|134217727|T) eq(T 3|nil) ? S", "{3}#1 entailed"},
        {"set(nil 0#9 S) monitorIn(S _|_)", "failed"},
        {"set(1 compl(nil) S) monitorOut(S 1|_)", "failed"},
        {"set(nil 0#9 S) cardRange(2 2 S) monitorIn(S [1])", "failed"},
    });
  }
}

// A set may have many more elements to write than fit between two ticks of the timer. A monitor writes them
// in batches and lets the machine serve its status between them, and what one batch leaves, the next writes.
class LongStreams : public MachineTest {
 protected:
  // Starts the monitor on the set S and runs a few slices, each with a tick waiting.
  std::vector<int> writeAFewSlices(const char* monitor) {
    spawn(std::string("putConstant S x0; putConstant L x1; callBI FSP.") + monitor + " x0 x1");
    for (int slice = 0; slice < 5 && !machine.readyQueues.isEmpty(); ++slice) {
      tick();
      runNextThread();
      handleStatusFlags();
    }
    EXPECT_FALSE(machine.readyQueues.isEmpty());
    return written();
  }

  // The integers on the stream so far.
  std::vector<int> written() {
    std::vector<int> elements;
    TermWord list = qx_deref(term("L"));
    for (; qx_isPair(list); list = qx_deref(qx_tail(list)))
      elements.push_back(qx_smallIntValue(qx_deref(qx_head(list))));
    if (list == atoms::nil) elements.push_back(-1);
    return elements;
  }
};

TEST_F(LongStreams, AreWrittenInBatchesBetweenWhichTheMachineServesItsStatus) {
  call("FSB.setValue", "[0#99999] S");
  const std::vector<int> first = writeAFewSlices("monitorIn");
  EXPECT_GT(first.size(), 0U);
  EXPECT_LT(first.size(), 100000U);
  runUntilIdle();
  std::vector<int> all(100000);
  std::iota(all.begin(), all.end(), 0);
  all.push_back(-1);  // The end of the stream.
  EXPECT_EQ(written(), all);
}

// {2 5} leaves 134 million non-members to write.
TEST_F(LongStreams, AMonitorOfTheWholeUniverseStaysStoppable) {
  call("FSB.setValue", "[2 5] S");
  const std::vector<int> first = writeAFewSlices("monitorOut");
  ASSERT_GT(first.size(), 4U);
  EXPECT_LT(first.size(), 1000000U);
  EXPECT_THAT(std::vector(first.begin(), first.begin() + 4), testing::ElementsAre(0, 1, 3, 4));
  EXPECT_EQ(first.back(), static_cast<int>(first.size()) + 1);
}

// Batches change nothing of the order: what becomes known while older elements wait to be written comes
// after them, as if each run had written all it had. Each step makes more of S known, members for the
// in-monitor and non-members for the out-monitor, and then lets the monitor run a few times. A generation
// above 16384 elements leaves some of itself for later runs.
TEST_F(LongStreams, KeepTheOrderInWhichElementsBecameKnown) {
  struct Step {
    std::string known;
    int runs;       // Those that the monitor has before the next step.
    int puts = -1;  // An element that the program then puts on the stream.
  };
  struct Case {
    const char* monitor;
    const char* lub;  // For the in-monitor. When it becomes known, S is determined and the stream ends.
    std::vector<Step> steps;
  };
  std::string evens = "[";
  for (int even = 0; even < 40000; even += 2) evens += std::to_string(even) + ' ';
  evens.back() = ']';
  const Case cases[] = {
      {"monitorIn", "0#999999", {{evens, 1}, {"[1]", 1}}},
      {"monitorIn", "0#999999", {{evens, 1}, {"[0#39999]", 0}}},
      {"monitorIn", "0#999999", {{"[20000#59999]", 1}, {"[1 30000 70000]", 1}, {"[0 50000 80000]", 1}}},
      // Three generations wait behind a long one, and one of them joins the one before it.
      {"monitorIn", "0#999999", {{"[5#40000]", 1}, {"[3 50000]", 1}, {"[2 60000]", 1}, {"[60001#60009]", 1}}},
      {"monitorIn", "0#999999", {{"[100#30000 30002#60000]", 1}, {"[30001]", 0}, {"[0#99]", 2}}},
      {"monitorIn", "0#49999", {{"[10000#49999]", 1}, {"[0#9999]", 1}}},
      {"monitorOut", "", {{"[1#40000]", 1}, {"[0 40001]", 1}, {"[50000#50010 20]", 0}}},
      // What the program puts on the stream while it waits is not written again.
      {"monitorIn", "0#999999", {{"[10#40000]", 1, 39000}, {"[0#9]", 1, 5}, {"[50000]", 1, 90000}}},
      {"monitorOut", "", {{"[1#40000]", 1, 20000}, {"[0]", 1, 70000}}},
  };
  for (const bool collects : {false, true}) {
    collectBetweenSlices(collects);
    for (const Case& test : cases) {
      define("S", qx_makeVariable());
      define("L", qx_makeVariable());
      const bool in = std::string_view(test.monitor) == "monitorIn";
      SCOPED_TRACE(testing::Message() << test.monitor << " " << test.steps.back().known << collects);
      // The oracle writes all that a run finds, in ascending order. Set values hold heap blocks, which go
      // with the next collection, so it is done before the monitor runs.
      std::vector<int> expected;
      std::vector<size_t> knownBefore;  // Before each step.
      {
        FSetValue known, found;
        auto writeFound = [&] {
          for (int e = found.getMin(); e >= 0; e = found.getNextLarger(e)) expected.push_back(e);
          found = FSetValue();
        };
        for (const Step& step : test.steps) {
          knownBefore.push_back(static_cast<size_t>(known.card()));
          const FSetValue more = FSetValue::fromDescription(term(step.known));
          found.uniteWith(more.difference(known));
          known.uniteWith(more);
          if (step.runs > 0) writeFound();
        }
        writeFound();
        if (in && known.equals(FSetValue::fromDescription(term(test.lub)))) expected.push_back(-1);
      }

      ASSERT_EQ(callBuiltin("FSB.set", {atoms::nil, term(in ? test.lub : "compl(nil)"), term("S")}),
                StatusProceed);
      spawn(std::string("putConstant S x0; putConstant L x1; callBI FSP.") + test.monitor + " x0 x1");
      runNextThread();
      bool behind = false;  // Whether some step found older elements still waiting.
      for (size_t index = 0; index < test.steps.size(); ++index) {
        const Step& step = test.steps[index];
        behind = behind || written().size() < knownBefore[index];
        const std::vector<TermWord> bounds = {in ? term(step.known) : atoms::nil,
                                              term(in ? test.lub : "compl(" + step.known + ")"), term("S")};
        ASSERT_EQ(callBuiltin("FSB.set", bounds), StatusProceed);
        for (int run = 0; run < step.runs && !machine.readyQueues.isEmpty(); ++run) {
          tick();
          runNextThread();
          handleStatusFlags();
        }
        if (step.puts >= 0) {
          // It takes the element's place in the oracle.
          std::erase(expected, step.puts);
          const std::vector<int> before = written();
          expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(before.size()), step.puts);
          TermWord end = term("L");
          while (qx_isPair(qx_deref(end))) end = qx_tail(qx_deref(end));
          ASSERT_EQ(qx_unifyTerms(end, qx_makePair(qx_makeSmallInt(step.puts), qx_makeVariable())),
                    StatusProceed);
        }
      }
      runUntilIdle();
      EXPECT_TRUE(behind);
      EXPECT_EQ(written(), expected);
    }
  }
}

TEST_F(FsPropagationTest, BuiltinsWaitForArgumentsOrRefuseThem) {
  expectStories({
      {"intersection(X Y {1}) ? X Y", "_<simple> _<simple> stuck"},
      {"intersection(X Y {1}) eq(X {1 2}) ? Y", "_{{1}..{0 1 3#134217726}}#{1#134217726} entailed"},
      {"include(3 S) set(nil 1#5 S) ? S", "_{{3}..{1#5}}#{1#5} entailed"},
      {"disjointN({1}|T) eq(T [X]) set(nil 1#2 X) ? X", "_{{}..{2}}#{0#1} stuck"},
      {"dom(1#5 X) card(X D) ? X D", "_{1#5} _ stuck"},
      {"card(S a)", "finite domain integer in {0,...,134 217 726} at 2"},
      {"equalR({} {} 2)", "boolean finite domain integer in {0,1} at 3"},
      {"isIn(1 {} 1)", "truth name at 3"},
      {"monitorIn({} a)", "stream at 2"},
      {"seq([{} 1])", "vector of finite set of integers constraint at 1"},
      {"bounds(a S 1 D B)", "finite set of integers at 1"},
      {"boundsN([{1}] [S] [1 2] [D] nil)",
       "vector of integer in [~134 217 727,...,134 217 727] at 3: Vectors must have same size."},
      {"partitionReified([{1}] {1} [1 0])",
       "vector of finite domain integer in {0,...,134 217 726} at 3: Vectors must have same size."},
  });
}

TEST_F(FsPropagationTest, AFutureIsWaitedFor) {
  define("Set", qx_makeFSetValue({1, 1}));
  ASSERT_EQ(call("Value.'!!'", "Later"), "_<future>");
  const Root future = term("Out");
  post("FSP.isIn", {qx_makeSmallInt(1), term("Set"), future});
  post("FSP.boundsN", {term("[Set]"), term("[S]"), term("[1]"), term("[D]"), qx_makeList({future})});
  runUntilIdle();
  EXPECT_EQ(show("S"), "_<simple>");
  EXPECT_EQ(raised(), "");
  bind("Later", "0");
  EXPECT_EQ(show("S"), "{}#0");
  EXPECT_THAT(raised(), testing::StartsWith("failure"));
}

TEST_F(FsPropagationTest, DisjointWakesOnlyForNewMembers) {
  define("X", newSetVar({}, {1, 2, 3}, 0, 1));
  post("FSP.disjoint", {term("X"), newSetVar({}, {1, 2, 3})});
  const auto before = statistics.propagatorsInvoked;
  post("FSP.exclude", {qx_makeSmallInt(1), term("X")});
  runUntilIdle();
  EXPECT_EQ(statistics.propagatorsInvoked - before, 2);  // The first run of `exclude` counts twice.
}

TEST_F(FsPropagationTest, PropagatorsPrintTheirNamesAndParameters) {
  // The first propagator that waits on a constrained variable of the text, which names variables by capitals.
  const auto firstWaitingOn = [this](std::string_view text) -> const Propagator* {
    for (const char letter : text) {
      const TermWord word = std::isupper(letter) ? qx_deref(term(std::string(1, letter))) : 0;
      if (!word || !qx_isVarWord(word) || qx_varStatus(word) != VarStatus::Kinded) continue;
      auto* variable = static_cast<ConstrainedVariable*>(qx_varObject(word));
      const SuspensionList* list = variable->suspensions;
      for (const SuspensionList* events : constrainedKindOps[variable->kind].eventLists(variable)) {
        if (!list) list = events;
      }
      if (list) return list->entry.propagator()->propagator;
    }
    return nullptr;
  };
  // A partition is not monotonic, and its order number goes in front.
  const std::pair<const char*, const char*> rows[] = {
      {"intersection(S T W)", "{fsp_intersection S T W}"},
      {"union(S T W)", "{fsp_union S T W}"},
      {"diff(S T W)", "{fsp_diff S T W}"},
      {"subsume(S T)", "{fsp_subsume S T}"},
      {"disjoint(S T)", "{fsp_disjoint S T}"},
      {"distinct(S T)", "{fsp_distinct S T}"},
      {"include(D S)", "{fsp_include S D}"},
      {"exclude(D S)", "{fsp_exclude S D}"},
      {"card(S D)", "{fsp_card S D}"},
      {"isIn(1 S B)", "{fsp_isIn S 1 B}"},
      {"equalR(S T B)", "{fsp_equalR T S B}"},
      {"includeR(D S B)", "{fsp_includeR S D B}"},
      {"isInR(1 S B)", "{fsp_isInR S 1 B}"},
      {"bounds(V S 2 D B)", "{fsp_bounds S D B}"},
      {"boundsN([V] [S] [2] [D] [B])", "{fsp_boundsN }"},
      {"disjointN([S T])", "{fsp_disjointN [S T]}"},
      {"unionN([S S] T)", "{fsp_unionN [S S] T}"},
      {"partition([S T] W)", "#{fsp_partition [S T] W}"},
      {"min(S D)", "{fsp_min S D}"},
      {"max(S D)", "{fsp_max S D}"},
      {"convex(S)", "{fsp_convex S}"},
      {"match(S [D])", "{fsp_match S [D]}"},
      {"minN(S [D])", "{fsp_minN S [D]}"},
      {"maxN(S [D])", "{fsp_maxN S [D]}"},
      {"seq([S T])", "{fsp_seq [S T]}"},
      {"monitorIn(S L)", "{fsp_monitorIn S _}"},
      {"monitorOut(F L)", "{fsp_monitorOut F _}"},
      {"partitionReified([V V] V [B D])", "{fsp_partitionReified }"},
  };
  for (const auto& [step, printed] : rows) {
    define("S", newSetVar({}, {1, 2}));
    define("T", newSetVar({}, {0, 1, 2}));
    define("W", newSetVar({}, {0, 1, 2, 3}));
    define("F", qx_makeVariable());  // Nothing is known, so that it has no known non-members to write.
    post("FSB.set", {atoms::nil, term("compl(nil)"), term("F")});
    define("V", qx_makeFSetValue({1, 2}));
    define("D", newFdVar(0, 2));
    define("B", newFdVar(0, 1));
    define("L", qx_makeVariable());
    const TermWord call = term(step);
    post(std::string("FSP.") + qx_literalPrintName(RecordView(call).label()), elementsOf(call));

    std::string expected;
    for (const char* letter = printed; *letter; ++letter) {
      const bool isName = std::isupper(*letter) && !std::isalpha(letter[-1]);
      expected += isName ? show(std::string(1, *letter)) : std::string(1, *letter);
    }
    const Propagator* propagator = firstWaitingOn(step);
    ASSERT_NE(propagator, nullptr) << step;
    const std::string shown = propagatorToString(propagator);
    EXPECT_EQ(shown.substr(shown.find_first_not_of("0123456789")), expected) << step;
  }
}

}  // namespace
