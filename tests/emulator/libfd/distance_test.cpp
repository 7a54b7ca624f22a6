// |x - y| compared with z.
#include "tests/support/constraints/oracle.h"
#include "tests/support/constraints/story.h"
#include "tests/support/machine/machine_test.h"

using namespace shape;

namespace {

using Distance = MachineTest;

// The relation is the third argument, so v[2] is handed to holds between the distance and z.
const auto Holds = QX_WHERE(holds(std::abs(v[0] - v[1]), v[2], v[3]));

TEST_F(Distance, AgainstBruteForce) {
  // The name makes both uses in a row one variable, so z is bound to the same value as x or y.
  const Shape x = named("X", {0, 1, 2, 3, 4});
  checkAgainstBruteForce({
      {"FDP.distance", {var(0, 6), var(0, 6), relation(), var(0, 5)}, Holds, {.rounds = 300}},
      // A replacement made in a later run must see that z is x.
      {"FDP.distance", {x, oneOf({1, var(0, 3)}), relation(), x}, Holds, {.rounds = 60}},
      {"FDP.distance", {var(0, 3), x, relation(), x}, Holds, {.rounds = 60}},
  });
}

TEST_F(Distance, Narrowing) {
  // A strict relation becomes =<: with an offset of 1: the distance of 3 and 7 is 4, so Z starts
  // at 5. When X lies wholly below Y, the equation turns into X + Z = Y, and Z runs from 10 - 3 to
  // 20 - 0.
  checkStories({
      {"Z 0#9", "distance 3 7 '<:' Z", "[_{5#9}] {fdp_distance 3 7 '=<:' _{5#9} 1}"},
      {"Z 0#9", "distance 3 7 '=<:' Z", "[_{4#9}] {fdp_distance 3 7 '=<:' _{4#9} 0}"},
      {"Y 0#10", "distance 5 Y '=:' 2", "[_{3 7}] {fdp_distance 5 _{3 7} '=:' 2 0}"},
      {"X 0#3 Y 10#20 Z 0#100", "distance X Y '=:' Z",
       "[_{0#3} _{10#20} _{7#20}] {fdp_plus _{0#3} _{7#20} _{10#20}}"},
      {"X 0#10", "distance X 5 '>=:' 3", "[_{0#2 8#10}] {fdp_distance _{0#2 8#10} 5 '>=:' 3 0}"},
      {"X 0#2 Y 0#10 Z 0#10", "distance X Y '>=:' Z",
       "[_{0#2} _{0#10} _{0#10}] {fdp_distance _{0#2} _{0#10} '>=:' _{0#10} 0}"},
      {"X 4#6", "distance X 5 '>=:' 2", "failed"},
      {"Z 0#9", "distance 4 6 '\\\\=:' Z", "[_{0 1 3#9}]"},
      {"X 0#9 Z 0#9", "distance X X '>:' Z", "failed"},
  });
}

TEST_F(Distance, WaitsForEveryArgumentAndThenForTheRelation) {
  // Even with both numbers known, Z needs a domain before the run. Then the distance 2 is taken
  // out of it.
  EXPECT_EQ(call("FDP.distance", "4 6 '\\\\=:' Z"), "ok");
  EXPECT_EQ(show("Z"), "_<simple>");
  call("FDB.tellConstraint", "0#9 Z");
  EXPECT_EQ(show("Z"), "_{0 1 3#9}");
  // The atom = is no relation, yet the call succeeds while X is free. The same atom is refused
  // below, where the numbers are all known.
  EXPECT_EQ(call("FDP.distance", "X 1 '=' 2"), "ok");
  const std::string unknown = "literal 3:Expected one of the following: =: , \\=: , =<: , <: , >=: or >:.";
  EXPECT_EQ(refusal(*this, "distance", "1 1 '=' 2"), unknown);
}

}  // namespace
