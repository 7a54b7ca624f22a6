// Order with an offset, minimum and maximum, and the constraints between domains.
#include "tests/support/constraints/oracle.h"
#include "tests/support/constraints/story.h"
#include "tests/support/machine/machine_test.h"

using namespace shape;

namespace {

using Order = MachineTest;

const Shape Small = var(0, 6);
// The third argument must equal the extremum itself, not merely bound it.
const auto Minimum = QX_WHERE(std::min(v[0].number, v[1].number) == v[2]);
const auto Maximum = QX_WHERE(std::max(v[0].number, v[1].number) == v[2]);

// On single values "inter" means that all three are equal, and "union" that the third equals one
// of the first two: with 1 and 4 it may be 1 or 4.
TEST_F(Order, AgainstBruteForce) {
  checkAgainstBruteForce({
      {"FDP.lessEqOff", {Small, Small, integer(-3, 3)}, QX_WHERE(v[0] <= v[1] + v[2])},
      {"FDP.minimum", {Small, Small, Small}, Minimum, {.rounds = 80}},
      {"FDP.maximum", {Small, Small, Small}, Maximum, {.rounds = 80}},
      {"FDP.inter", {Small, Small, Small}, QX_WHERE(v[0] == v[1] && v[1] == v[2])},
      {"FDP.union", {Small, Small, Small}, QX_WHERE(v[2] == v[0] || v[2] == v[1])},
  });
}

// One pass of the rules would end with every argument determined, but not the extremum.
TEST_F(Order, ExtremaReachTheirFixpoint) {
  // A minimum of 3 cuts both domains to 5, and a maximum of 3 cuts both to 0. Neither gives 3, so
  // there is no solution.
  const Shape x = named("X", {0, 5}), y = named("Y", {0, 5});
  checkAgainstBruteForce({
      {"FDP.minimum", {x, y, 3}, Minimum, {.rounds = 4}},
      {"FDP.maximum", {x, y, 3}, Maximum, {.rounds = 4}},
  });
}

TEST_F(Order, Narrowing) {
  // X <= X - 1 fails at once, and an order that holds for all values leaves no propagator, as 10
  // <= 10 does. When the result is one of the arguments, minimum and maximum become an order.
  // "inter" and "union" narrow Z alone here: {1 3 5} and {3 4 5} give {3 5} and {1 3 4 5}. "inter
  // X X Z" becomes a subset, and Z loses 10.
  checkStories({
      {"X 0#9", "lessEqOff X X ~1", "failed"},
      {"X 0#9", "lessEqOff X X 0", "[_{0#9}]"},
      {"X 5#10 Y 0#7", "lessEqOff X Y 0", "[_{5#7} _{5#7}] {fdp_lessEqOff _{5#7} _{5#7} 0}"},
      {"X 5#10 Y 10#20", "lessEqOff X Y 0", "[_{5#10} _{10#20}]"},
      {"X 3#9 Y 5#6", "minimum X Y Z", "[_{3#9} _{5 6}] {fdp_minimum _{3#9} _{5 6} _{3#6}}"},
      {"X 3#9 Y 5#6 Z 0#9", "minimum X Y Z", "[_{4#9} _{5 6} _{4#6}] {fdp_minimum _{4#9} _{5 6} _{4#6}}",
       "Z 4#9"},
      {"X 0#9 Y 0#9", "minimum X Y X", "[_{0#9} _{0#9}] {fdp_lessEqOff _{0#9} _{0#9} 0}"},
      {"X 0#9 Y 0#9", "maximum X Y X", "[_{0#9} _{0#9}] {fdp_lessEqOff _{0#9} _{0#9} 0}"},
      {"X [1 3 5] Y [3 4 5] Z 0#10", "inter X Y Z",
       "[_{1 3 5} _{3#5} _{3 5}] {fdp_inter _{1 3 5} _{3#5} _{3 5}}"},
      {"X [1 3 5] Y [3 4 5] Z 0#10", "union X Y Z",
       "[_{1 3 5} _{3#5} _{1 3#5}] {fdp_union _{1 3 5} _{3#5} _{1 3#5}}"},
      {"X 0#9 Z 0#10", "inter X X Z", "[_{0#9} _{0#9}] {fdp_subset _{0#9} _{0#9}}"},
  });
}

TEST_F(Order, SubsetIsNoBuiltinOfItsOwn) {
  // Subset appears as a propagator when "inter" gets the same variable twice, but a direct call
  // fails and warns on standard error, which must be captured before the call.
  testing::internal::CaptureStderr();
  EXPECT_EQ(call("FDP.subset", "X Y"), "failure");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "*** Warning: This foreign function must never be called.\n");
}

TEST_F(Order, WaitsForAllOrForOneFreeArgument) {
  call("FDB.tellConstraint", "0#9 X");
  // C is free, so the call waits and X keeps its domain. Binding C to -2 makes it X <= 3 - 2 = 1.
  EXPECT_EQ(call("FDP.lessEqOff", "X 3 C"), "ok");
  EXPECT_EQ(show("X"), "_{0#9}");
  bind("C", "~2");
  EXPECT_EQ(show("X"), "_{0#1}");
  // One free argument does not hold this call back: Z gets its domain from min(X, 5), with X now
  // at most 1.
  EXPECT_EQ(call("FDP.minimum", "X 5 Z"), "ok");
  EXPECT_EQ(show("Z"), "_{0#1}");
}

}  // namespace
