// What brute force cannot see of the all-different and non-overlap propagators: how far a run narrows, when
// it is done, and how their builtins refuse arguments.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "constraints/propagator_base.h"
#include "libfd/distinct_heap.h"
#include "tests/support/constraints/kept_propagator.h"
#include "tests/support/constraints/set_story.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

using Distinct = MachineTest;

void expectFdStories(std::initializer_list<Story> stories) { expectStories(stories, "FDP FDB"); }

TEST_F(Distinct, EliminatesValues) {
  expectFdStories({
      {"dom(1#2 Y) dom(1#3 Z) distinct([1 Y Z]) ? Y Z", "2 3 entailed"},
      {"dom([1 2] Y) dom([2 3] Z) distinct([Y Z 1]) ? Y Z", "2 3 entailed"},
      {"dom([33 40] Y) dom([40 50] Z) distinct([Y Z 33]) ? Y Z", "40 50 entailed"},
      {"dom(0#5 X) distinct([3 X 3])", "failed"},
      {"dom(0#40 X) distinct([40 X 40])", "failed"},
      {"dom([1 2] Y) dom([1 2] Z) distinct([Y Z 1])", "failed"},
      {"dom(0#5 X) distinct([X X])", "failed"},
      {"distinct(nil)", "entailed"},
      {"dom(1#2 X) dom(1#2 Y) dom(1#2 Z) distinct([X Y Z]) ? X Y Z", "_{1 2} _{1 2} _{1 2} stuck"},
      {"dom(0#5 X) distinct([X Y]) ? X", "_{0#5} stuck"},
      {"distinct([a])", "vector of finite domain integer in {0,...,134 217 726} at 1"},
  });
}

TEST_F(Distinct, LeavesOnlySupportedValues) {
  expectFdStories({
      {"distinctD(nil)", "entailed"},
      {"dom(0#5 X) distinctD([X X])", "failed"},
      {"dom(1#2 X) dom(1#2 Y) dom(1#2 Z) distinctD([X Y Z])", "failed"},
      {"dom(1#2 X) dom(1#2 Y) dom(1#3 Z) distinctD([X Y Z]) ? X Y Z", "_{1 2} _{1 2} 3 stuck"},
      {"dom(1#3 X) dom(1#2 Y) dom(1#2 Z) distinctD(t(X Y Z)) ? X", "3 stuck"},
      {"dom(1#3 Y) dom([1 3] Z) distinctD([1 Y Z]) ? Y Z", "2 3 entailed"},
      {"dom(1#2 X) dom(3#4 Y) distinctD([X Y]) ? X Y", "_{1 2} _{3 4} stuck"},
      // A chain of pairs that only one assignment fits, and a cycle that two fit.
      {"dom([1 2] A) dom([2 3] B) dom([3 4] C) dom([1 4] D) dom([1 5] E) distinctD([A B C D E]) eq(E 5) ? A "
       "B C D",
       "_{1 2} _{2 3} _{3 4} _{1 4} stuck"},
      {"dom([1 2] A) dom([2 3] B) dom([3 4] C) dom(1 D) distinctD([A B C D]) ? A B C", "2 3 4 entailed"},
      {"distinctD([a])", "vector of finite domain integer in {0,...,134 217 726} at 1"},
  });
}

// The graph of a run outgrows the first block of scratch memory, and the next run finds a larger one.
TEST_F(Distinct, PrunesLargeGraphs) {
  expectFdStories({{"dom(0#999 X) distinctD([X Y])", "stuck"}});
  std::string many, pigeons;
  for (int i = 0; i < 1001; ++i)
    many += " dom(0#999 X" + std::to_string(i) + ")", pigeons += " X" + std::to_string(i);
  expectFdStories({{many + " distinctD([" + pigeons + "])", "failed"}});
  expectFdStories(
      {{many + " distinctD([" + pigeons.substr(0, pigeons.rfind(' ')) + "]) ? X0", "_{0#999} stuck"}});
}

// A program declares a variable with the widest domain. The graph has a node for each run of values that the
// same domains hold, so a run takes memory for the intervals of the domains, not for their values.
TEST_F(Distinct, WideDomainsTakeMemoryForTheirIntervals) {
  expectFdStories({{"dom(0#1048575 X) dom(0#1048575 Y) dom(0#1048575 Z) distinctD([X Y Z])", "stuck"}});
  ASSERT_LT(distinctHeap.bytesOfLastRun(), 4096U);
  expectFdStories({
      {"dom(0#134217726 X) dom(0#134217726 Y) dom(0#134217726 Z) distinctD([X Y Z]) ? X",
       "_{0#134217726} stuck"},
      {"dom(1#2 X) dom(1#2 Y) dom(0#134217726 Z) distinctD([X Y Z]) ? Z", "_{0 3#134217726} stuck"},
      // Three take all of 0#2, which the fourth must leave to them.
      {"dom(0#2 A) dom(0#2 B) dom(0#2 C) dom(0#134217726 D) distinctD([A B C D]) ? A D",
       "_{0#2} _{3#134217726} stuck"},
      {"dom(0#2 A) dom(0#2 B) dom(0#2 C) dom(1#2 D) dom(0#134217726 E) distinctD([A B C D E])", "failed"},
      // A and B take 10 and 11, which cuts the runs of the others.
      {"dom(10#11 A) dom(10#11 B) dom([10#11 30#134217726] C) dom([0#11 20#25] D) distinctD([A B C D]) ? C D",
       "_{30#134217726} _{0#9 20#25} stuck"},
  });
}

// Without memory for its graph a run cannot go on, and the process ends with the message on its output.
TEST_F(Distinct, EndsTheProcessWhenItsScratchMemoryIsExhausted) {
  // The child starts afresh, so that a sanitizer lets it see the failed allocation.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* options = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS",
         (std::string(options ? options : "") + ":allocator_may_return_null=1:detect_leaks=0").c_str(), 1);
  const auto exhaust = [] {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    distinctHeap.array<std::byte>(SIZE_MAX / 4);
  };
  EXPECT_EXIT(exhaust(), testing::ExitedWithCode(1), "CPI heap memory exhausted\\.\r\n");
}

TEST_F(Distinct, EliminatesSumsWithOffsets) {
  expectFdStories({
      {"dom(0#5 Y) distinctOffset([3 Y] [0 1]) ? Y", "_{0 1 3#5} stuck"},
      {"dom(0#5 X) distinctOffset([X X] [0 0])", "failed"},
      {"dom(0#5 X) distinctOffset([X X] [0 1]) ? X", "_{0#5} stuck"},
      // The third repeats the second, not the first.
      {"dom(0#9 X) distinctOffset([X X X] [0 1 1])", "failed"},
      {"dom(0#9 X) dom(0#9 Y) distinctOffset([X Y X Y X] [0 0 1 1 2]) ? X Y", "_{0#9} _{0#9} stuck"},
      {"dom(0#5 X) distinctOffset([X X 3] [0 1 0]) ? X", "_{0 1 4 5} stuck"},
      {"dom([1 2] Y) dom(3#5 Z) distinctOffset([Y Z 0] [2 0 3]) ? Y Z", "2 5 entailed"},
      {"dom([1 2] Y) dom(3#5 Z) distinctOffset([Y Z 0 60] [2 0 3 40]) ? Y Z", "2 5 entailed"},
      {"distinctOffset([1 2] [1 0])", "failed"},
      {"distinctOffset([1 40] [41 2])", "failed"},
      {"dom(0#5 X) dom(0#5 Y) distinctOffset([X Y] [1 2 3])",
       "vector of integer in [~134 217 727,...,134 217 727] at 2: Vectors must have same size."},
      {"distinctOffset(1|_ [1 2])", "stuck"},
  });
}

TEST_F(Distinct, KeepsRectanglesApart) {
  expectFdStories({
      {"dom(0#1 X) distinct2([0 X] [1 1] [0 0] [1 1]) ? X", "1 entailed"},
      {"dom(0#9 X) dom(4#9 Y) distinct2([X Y] [2 2] [0 0] [1 1]) eq(X 4) ? Y", "_{6#9} stuck"},
      {"dom(0#2 X) distinct2([X X] [1 3] [0 0] [1 1])", "failed"},
      {"dom(0#2 X) distinct2([X] [1] [0] [1]) eq(X 1)", "entailed"},
      {"distinct2(nil nil nil nil)", "entailed"},
      {"distinct2([1 2] [1 1] [1 2] [1])",
       "vector of integer in [~134 217 727,...,134 217 727] at 4: Vectors must have same size."},
  });
}

// A run forgets the determined variables, so the parameters show only the open ones.
TEST_F(Distinct, ListsOnlyWhatIsStillOpen) {
  using Arguments = std::vector<TermWord> (*)(TermWord xs);
  const struct {
    const char* builtin;
    Arguments arguments;
    const char* shown;
  } cases[] = {
      {"FDP.distinct", [](TermWord xs) { return std::vector{xs}; }, "{fdp_distinct [_{2 3} _{2 3}]}"},
      {"FDP.distinctOffset",
       [](TermWord xs) {
         return std::vector{xs, qx_makeList(std::vector(3, qx_makeSmallInt(5)))};
       },
       "{fdp_distinctOffset [_{2 3} _{2 3}] [5 5]}"},
      {"FDP.exactly",
       [](TermWord xs) {
         return std::vector{newFdVar(0, 3), xs, qx_makeSmallInt(1)};
       },
       "{fdp_exactly _{1#3} [_{1#3} _{1#3}] 1}"},
  };
  for (const auto& each : cases) {
    KeptPropagator record;
    Root first;
    TestSpace space([&] {
      const std::vector<TermWord> xs = newFdVars(3, 1, 3);
      first = xs[0];
      post(each.builtin, each.arguments(qx_makeList(xs)));
      record = currentPropagator;
      return qx_makeList(xs);
    });
    space.run([&](TermWord) { postEqual(first, qx_makeSmallInt(1)); });
    ASSERT_FALSE(record.hasEnded()) << each.builtin;
    EXPECT_EQ(propagatorToString(record.propagator()), each.shown) << each.builtin;
  }
}

}  // namespace
