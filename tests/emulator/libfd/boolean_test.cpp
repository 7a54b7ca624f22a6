// The connectives of 0/1 variables.
#include "tests/support/constraints/oracle.h"
#include "tests/support/constraints/story.h"
#include "tests/support/machine/machine_test.h"

using namespace shape;

namespace {

using Boolean = MachineTest;

TEST_F(Boolean, AgainstBruteForce) {
  // Two of the four choices are open variables and two are constants, so rows mix undetermined and
  // determined arguments.
  const Shape b = oneOf({boolean(), boolean(), 0, 1});
  const OracleOptions options{.rounds = 60};
  checkAgainstBruteForce({
      {"FDP.conj", {b, b, b}, QX_WHERE(v[2] == (v[0] && v[1])), options},
      {"FDP.disj", {b, b, b}, QX_WHERE(v[2] == (v[0] || v[1])), options},
      {"FDP.exor", {b, b, b}, QX_WHERE(v[2] == (v[0] != v[1])), options},
      {"FDP.impl", {b, b, b}, QX_WHERE(v[2] == (!v[0] || v[1])), options},
      {"FDP.equi", {b, b, b}, QX_WHERE(v[2] == (v[0] == v[1])), options},
      {"FDP.nega", {b, b}, QX_WHERE(v[0] == 1 - v[1]), options},
  });
}

// A connective with a known or repeated argument can often be settled without a lasting
// propagator: 1 and Y is Y, and X exor X is 0 whatever X is.
TEST_F(Boolean, EndsAsEarlyAsItCan) {
  // X exor Y = 1 lives on as a negation, and X = 1 then gives Y = 0. X and Y = 0 must stay,
  // because either variable may still become 1.
  checkStories({
      {"Y 0#1 Z 0#1", "conj 1 Y Z", "[_{0#1} _{0#1}]"},
      {"X 0#1 Z 0#1", "conj X X Z", "[_{0#1} _{0#1}]"},
      {"X 0#1 Z 0#1", "disj X X Z", "[_{0#1} _{0#1}]"},
      {"X 0#1 Z 0#1", "exor X X Z", "[_{0#1} 0]"},
      {"X 0#1 Z 0#1", "equi X X Z", "[_{0#1} 1]"},
      {"X 0#1 Z 0#1", "impl X X Z", "[_{0#1} 1]"},
      {"X 0#1 Y 0#1", "exor X Y 1", "[_{0#1} _{0#1}] {fdp_nega _{0#1} _{0#1}}"},
      {"X 0#1 Y 0#1", "exor X Y 1", "[1 0]", "X 1"},
      {"X 0#1", "nega X X", "failed"},
      {"X 0#1 Y 0#1", "conj X Y 0", "[_{0#1} _{0#1}] {fdp_conj _{0#1} _{0#1} 0}"},
  });
}

TEST_F(Boolean, WaitsForTwoFreeArguments) {
  // A result of 1 would force both arguments to 1, but with two of them free the call does not
  // look at it yet.
  EXPECT_EQ(call("FDP.conj", "X Y 1"), "ok");
  EXPECT_EQ(show("X"), "_<simple>");
  call("FDB.tellConstraint", "0#1 B");
  // B already has a domain, so A is the only free argument. The propagator starts and makes A a
  // 0/1 variable, and B = 1 later forces A to 0.
  EXPECT_EQ(call("FDP.conj", "A B 0"), "ok");
  EXPECT_EQ(show("A"), "_{0#1}");
  bind("B", "1");
  EXPECT_EQ(show("A"), "0");
  EXPECT_EQ(refusal(*this, "conj", "1 2 C"), "'boolean finite domain integer in {0,1}' 2:");
}

}  // namespace
