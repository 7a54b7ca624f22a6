// What brute force cannot see of the counting and element propagators: how far a run narrows, and when it
// is done.
#include "tests/support/constraints/set_story.h"
#include "tests/support/machine/machine_test.h"

namespace {

using Counting = MachineTest;

TEST_F(Counting, NarrowsTheElementsWhenTheCountIsReached) {
  // Two constants 3 already fill the count in the first story, so C loses 3 and becomes 5. A
  // constant can also raise the count: with [A B 3], N is at least 1 and at most 3. An empty
  // vector fixes N at 0 for exactly, while atMost leaves N at 0#5.
  expectStories(
      {
          {"dom([3 5] C) exactly(2 [3 3 C] 3) ? C", "5 entailed"},
          {"dom(5#9 B) atMost(1 [7 B] 7) ? B", "_{5 6 8 9} entailed"},
          {"dom(6#7 A) dom(6#7 B) atLeast(2 [A B] 7) ? A B", "7 7 entailed"},
          {"dom(0#9 N) dom(0#9 A) dom([3 5] B) exactly(N [A B 3] 3) ? N", "_{1#3} stuck"},
          {"dom(0#9 A) dom(0#9 B) atMost(0 t(A B) 4) ? A B", "_{0#3 5#9} _{0#3 5#9} entailed"},
          {"dom(0#5 N) exactly(N nil 3) ? N", "0 entailed"},
          {"dom(0#5 N) atMost(N nil 3) ? N", "_{0#5} entailed"},
          {"dom(0#5 N) exactly(N [a] 3)", "vector of finite domain integer in {0,...,134 217 726} at 2"},
      },
      "FDP FDB");
}

TEST_F(Counting, SkipsTheIndicesThatHaveLeft) {
  expectStories(
      {
          {"dom(0#9 I) element(I [5 7 5] 5) ? I", "_{1 3} entailed"},
          {"element(2 [5 7 5] 5)", "failed"},
          {"dom(0#9 I) element(I nil 5)", "failed"},
          {"dom(1#3 I) dom(0#9 X) element(I [~1 4 6] X) ? I X", "_{2 3} _{4 6} stuck"},
          {"dom(1#3 I) dom(0#9 X) element(I [4 6 4] X) eq(I 2) ? X", "6 entailed"},
          {"dom(0#9 I) element(I [1 3 9 4] I) ? I", "_{1 4} entailed"},
      },
      "FDP FDB");
}

}  // namespace
