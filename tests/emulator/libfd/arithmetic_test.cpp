// Sums, products, quotients, remainders and powers against brute force, and what brute force cannot see.
#include "terms/list.h"
#include "tests/support/constraints/oracle.h"
#include "tests/support/constraints/search.h"
#include "tests/support/constraints/store.h"
#include "tests/support/constraints/story.h"
#include "tests/support/machine/machine_test.h"

using namespace shape;

namespace {

using Arithmetic = MachineTest;

// An exponent of zero skips the loop and gives 1, also for base 0, so the brute force counts 0 to
// the power 0 as 1.
int64_t power(int64_t base, int64_t exponent) {
  // A negative exponent has an integer result here only for base 1. The -1 stands for no solution:
  // it lies below the result domain 0#40, so the row with exponent -1 keeps base 1 alone.
  if (exponent < 0) return base == 1 ? 1 : -1;
  int64_t result = 1;
  while (exponent-- > 0) result *= base;
  return result;
}

// Two operands up to 6 reach sums of 12 and products of 36, while the result shapes end at 9 and
// 16, so the result cuts the operands too.
const Shape Small = var(0, 6);
const auto Plus = QX_WHERE(v[0] + v[1] == v[2]);
const auto Minus = QX_WHERE(v[0] - v[1] == v[2]);
const auto Times = QX_WHERE(v[0] * v[1] == v[2]);
// C++ division drops the fraction towards zero, so 2 / -3 is 0. The predicate divides by v[1]
// unchecked, so a divisor shape must leave out 0, as integer(1, 4) does; the same holds for
// Remainder.
const auto Quotient = QX_WHERE(v[0] / v[1] == v[2]);
const auto Remainder = QX_WHERE(v[0] % v[1] == v[2]);

TEST_F(Arithmetic, BoundsPropagators) {
  checkAgainstBruteForce({
      {"FDP.plus", {Small, Small, var(0, 9)}, Plus, {.rounds = 80}},
      {"FDP.minus", {var(0, 9), Small, Small}, Minus, {.rounds = 80}},
      {"FDP.times", {Small, Small, var(0, 16)}, Times, {.rounds = 100}},
      {"FDP.divI", {var(0, 12), integer(1, 4), Small}, Quotient, {.rounds = 80}},
      {"FDP.modI", {var(0, 12), integer(1, 4), var(0, 4)}, Remainder, {.rounds = 80}},
      {"FDP.power",
       {Small, integer(-1, 3), var(0, 40)},
       QX_WHERE(power(v[0], v[1]) == v[2]),
       {.rounds = 100}},
  });
}

TEST_F(Arithmetic, DomainPropagatorsLeaveExactlyTheSupportedValues) {
  // Exactness is asked only of distinct variables. Support found for separate places says less
  // about a shared one: with X in {1 2}, 1 + 2 = 3 supports both values, yet X + X = 3 has no
  // solution.
  const OracleOptions exact{.rounds = 60, .repeatsVariables = false, .isDomainConsistent = true};
  // The holes at 3, 6 and 8 tell domain reasoning from bounds reasoning. With X - 1 = Z and Z
  // sparse, X may be 3 or 5 but not 4, which bounds alone would leave in.
  const Shape sparse = var({0, 1, 2, 4, 5, 7, 9});
  checkAgainstBruteForce({
      {"FDP.plusD", {sparse, sparse, var(0, 12)}, Plus, exact},
      {"FDP.minusD", {var(0, 12), sparse, sparse}, Minus, exact},
      {"FDP.timesD", {sparse, sparse, var(0, 30)}, Times, exact},
      {"FDP.divD", {var(0, 15), oneOf({-3, -1, 1, 2, 4}), sparse}, Quotient, exact},
      {"FDP.modD", {var(0, 15), integer(1, 4), sparse}, Remainder, exact},
      {"FDP.plusD", {Small, Small, var(0, 9)}, Plus, {.rounds = 80}},
      {"FDP.timesD", {Small, Small, var(0, 16)}, Times, {.rounds = 80}},
      {"FDP.divD", {var(0, 12), integer(1, 4), Small}, Quotient, {.rounds = 60}},
      {"FDP.modD", {var(0, 12), integer(1, 4), var(0, 4)}, Remainder, {.rounds = 60}},
  });
}

// Instances in which arguments are one variable, so that views share a domain.
TEST_F(Arithmetic, SharedArguments) {
  // Places named X in one row are one variable. Its domain stands at the first of them, and the
  // later ones pass an empty set.
  const auto x = [](const IntSet& domain) { return named("X", domain); };
  const IntSet upTo5{0, 1, 2, 3, 4, 5};
  // X * X = X over {2 4 16} has no solution, although 2 * 2 = 4 and 4 * 4 = 16 both stay inside
  // the domain.
  std::vector<OracleRow> rows{
      {"FDP.plusD", {x({1, 2, 4}), x({}), x({})}, Plus},
      {"FDP.timesD", {x({2, 4, 16}), x({}), x({})}, Times},
      {"FDP.plus", {x({1, 2, 4}), x({}), x({})}, Plus},
      {"FDP.times", {x({0, 2, 4, 16}), x({}), x({})}, Times},
      {"FDP.times", {x(upTo5), Small, x({})}, Times},
      {"FDP.times", {Small, x(upTo5), x({})}, Times},
      {"FDP.timesD", {x(upTo5), Small, x({})}, Times},
      {"FDP.divI", {x(upTo5), 2, x({})}, Quotient},
      {"FDP.divD", {x(upTo5), 2, x({})}, Quotient},
      {"FDP.divI", {x(upTo5), 1, x({})}, Quotient},
      {"FDP.modI", {x(upTo5), 3, x({})}, Remainder},
      {"FDP.modD", {x(upTo5), 3, x({})}, Remainder},
      {"FDP.power", {x(upTo5), integer(1, 3), x({})}, QX_WHERE(power(v[0], v[1]) == v[2])},
      {"FDP.plusD", {x(upTo5), Small, x({})}, Plus},
  };
  // The reference matters, since a copy would lose the new count. The other options keep their
  // defaults.
  for (OracleRow& row : rows) row.options.rounds = 10;
  checkAgainstBruteForce(rows);
}

// Each story gives the domains, the call, and then the variables with the propagators that remain
// in braces. A story without braces expects that none is left, as for modI X 10 Z, where X below
// 10 is its own remainder.
TEST_F(Arithmetic, Narrowing) {
  // Results are capped at 134217726, which also cuts operands: 11585 squared is 134212225 and
  // fits, while 11586 squared does not. A propagator may turn into a simpler one, as 10 - Y = Z
  // becomes Y + Z = 10. A divisor of ~3 suits divD alone: with X and Z from 0, only X in 0#2 has a
  // quotient in range, namely 0.
  checkStories({
      {"X 0#10 Y 0#10", "plus X Y 3", "[_{0#3} _{0#3}] {fdp_plus _{0#3} _{0#3} 3}"},
      {"X 0#10 Y [0 2]", "plusD X Y 3", "[_{1 3} _{0 2}] {fdp_plusD _{1 3} _{0 2} 3}"},
      {"Y 0#20 Z 0#100", "minus 10 Y Z", "[_{0#10} _{0#10}] {fdp_plus _{0#10} _{0#10} 10}"},
      {"X 0#1000000 Y 0#1000000", "times X Y Z",
       "[_{0#1000000} _{0#1000000}] {fdp_times _{0#1000000} "
       "_{0#1000000} _{0#134217726}}"},
      {"X 0#9 Y 0#9", "times X X Y", "[_{0#3} _{0#9}] {fdp_square _{0#3} _{0#9}}"},
      {"X 0#134217726", "power X 2 Z", "[_{0#11585}] {fdp_power _{0#11585} _{0#134212225} 2}"},
      {"X 0#9", "power X 0 Z", "[_{0#9}] {fdp_power _{0#9} 1 0}"},
      {"X 0#9", "power X ~2 Z", "[1]"},
      {"X 7#20", "modI X 5 0", "[_{10#20}] {fdp_modI _{10#20} 5 0}"},
      {"X 0#9", "modI X 10 Z", "[_{0#9}]"},
      {"X 0#20 Z 0#9", "divI X 3 Z", "[_{0#20} _{0#6}] {fdp_divI _{0#20} 3 _{0#6}}"},
      {"X 0#9 Z 0#9", "modD X ~3 Z", "failed"},
      {"X 0#9 Z 0#9", "modI X ~3 Z", "failed"},
      {"X 0#9 Z 0#9", "divI X ~3 Z", "failed"},
      {"X 0#9 Z 0#9", "divD X ~3 Z", "[_{0#2} 0] {fdp_divD _{0#2} -3 0}"},
  });
}

TEST_F(Arithmetic, WaitsForTwoFreeArgumentsAndTheConstant) {
  // With two free arguments the call succeeds but only waits, so X and Y stay free.
  EXPECT_EQ(call("FDP.plus", "X Y 3"), "ok");
  EXPECT_EQ(show("X#Y"), "_<simple>#_<simple>");
  // One free argument does not hold it up: A + 2 = 5 is solved at once.
  EXPECT_EQ(call("FDP.plus", "A 2 5"), "ok");
  EXPECT_EQ(show("A"), "3");
  bind("X", "1");
  EXPECT_EQ(show("Y"), "2");
  // The divisor C must be known first. A domain for B alone changes nothing, but C = 10 leaves the
  // values whose quotient is 7, which are 70#79.
  EXPECT_EQ(call("FDP.divD", "B C 7"), "ok");
  call("FDB.tellConstraint", "0#100 B");
  EXPECT_EQ(show("B"), "_{0#100}");
  bind("C", "10");
  EXPECT_EQ(show("B"), "_{70#79}");
  // A zero divisor fails at once, even though D and E are both free.
  EXPECT_EQ(call("FDP.divD", "D 0 E"), "failure");
  // Only a free variable may be made a finite-domain one.
  define("S", newSetVar({}, {1, 2}));
  // S is a set variable, so the call neither narrows it nor refuses it, and F stays free as well.
  EXPECT_EQ(call("FDP.plus", "S 1 F"), "ok");
  EXPECT_EQ(show("S#F"), "_{{}..{1 2}}#{0#2}#_");
  // The refusal names the expected type and the position. A divisor may be negative, whereas a
  // factor must be a domain integer from 0 up.
  EXPECT_EQ(refusal(*this, "modI", "1 a 1"), "'integer in [~134 217 727,...,134 217 727]' 2:");
  EXPECT_EQ(refusal(*this, "times", "1 2 foo"), "'finite domain integer in {0,...,134 217 726}' 3:");
}

// x² + y² = z² with x < y and z ≤ 20, each square as a product.
TEST_F(Arithmetic, PythagoreanTriples) {
  const auto script = [] {
    // The squares need the range up to 400, since a side may be 20.
    const std::vector<TermWord> sides = newFdVars(3, 1, 20), squares = newFdVars(3, 0, 400);
    for (int i = 0; i < 3; ++i) post("FDP.times", {sides[i], sides[i], squares[i]});
    post("FDP.plus", {squares[0], squares[1], squares[2]});
    // The offset of -1 turns x ≤ y - 1 into x < y, so 4 3 5 does not appear beside 3 4 5.
    post("FDP.lessEqOff", {sides[0], sides[1], qx_makeSmallInt(-1)});
    return qx_makeList(sides);
  };
  const Value solutions{.kind = Value::List, .items = solve(script, {.collectsAtEveryNode = true})};
  // Comparing the text also fixes the order in which the search finds the solutions: 9 12 15 comes
  // before 8 15 17.
  EXPECT_EQ(solutions.toString(), "[[3 4 5] [6 8 10] [5 12 13] [9 12 15] [8 15 17] [12 16 20]]");
}

}  // namespace
