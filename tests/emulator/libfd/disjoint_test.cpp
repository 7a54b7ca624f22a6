// What brute force cannot see of the disjointness of two tasks: how far a run narrows, and what the
// propagators turn into.
#include "tests/support/constraints/set_story.h"
#include "tests/support/machine/machine_test.h"

namespace {

using Disjoint = MachineTest;

TEST_F(Disjoint, RemovesOverlappingStartsAndBecomesAnOrder) {
  expectStories(
      {
          {"dom(0#10 X) disjoint(X 5 3 2) ? X", "_{5#10} entailed"},
          {"dom(0#10 X) dom(4#5 Y) disjoint(X 3 Y 2) ? X Y", "_{0#2 6#10} _{4 5} stuck"},
          {"disjoint(X 5 3 2) ? X", "_<simple> stuck"},
          {"dom(0#3 X) disjoint(X 3 X 1) dom(0#2 X)", "failed"},
          {"dom(0#9 X) disjoint(X a 3 2)", "integer in [~134 217 727,...,134 217 727] at 2"},
      },
      "FDP FDB");
}

TEST_F(Disjoint, TiesTheOrderToItsVariable) {
  expectStories(
      {
          {"dom(0#2 X) dom(5#9 Y) disjointC(X 3 Y 1 C) ? C", "0 entailed"},
          {"dom(0#10 X) dom(0#10 Y) disjointC(X 2 Y 3 1) ? X Y", "_{3#10} _{0#7} stuck"},
          {"dom(0#4 X) dom(3#9 Y) disjointC(X 2 Y 5 1)", "failed"},
          {"dom(0#4 X) dom(3#9 Y) disjointC(X 2 Y 5 C) ? X Y C", "_{0#4} _{3#9} 0 stuck"},
          {"dom(0#10 X) dom(0#10 Y) disjointC(X 2 Y 2 C) eq(C 1) ? X Y", "_{2#10} _{0#8} stuck"},
          // Tasks of no length at one start come in both orders, so the order stays open until chosen.
          {"disjointC(3 0 3 0 C) ? C", "_{0#1} stuck"},
          {"dom(3#5 X) disjointC(X 0 3 0 C) eq(C 1) ? X", "_{3#5} entailed"},
          {"dom(3#5 X) disjointC(X 0 3 0 C) eq(C 0) ? X", "3 entailed"},
          {"dom(0#9 X) dom(0#9 Y) disjointC(X 2 Y 2 a)", "boolean finite domain integer in {0,1} at 5"},
      },
      "FDP FDB");
}

}  // namespace
