// The sums and the reified constraints against brute force.
#include "tests/support/constraints/oracle.h"

#include <gmpxx.h>

#include <algorithm>

#include "terms/list.h"
#include "terms/record.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

using namespace shape;

namespace {

using LinearOracle = MachineTest;

// Compares As·Xs, or its absolute value, with D. The elements of Xs may be products.
bool compares(const Value& v, bool isAbsolute = false) {
  // The total is an exact big integer, so the reference answer cannot wrap or round whatever the
  // size of the terms. An empty vector leaves it at 0.
  mpz_class total;
  for (int i = 0; i < v[0].size(); ++i) {
    mpz_class product = v[0][i].number;
    // An integer element is one factor, and a list element brings its own factors in the next
    // loop. With coefficient 2 and the element [3 2] the product is 2·3·2 = 12; an empty list adds
    // no factor, so the term is then the bare coefficient.
    if (v[1][i].kind == Value::Integer) product *= v[1][i].number;
    for (const Value& factor : v[1][i]) product *= factor.number;
    total += product;
  }
  if (isAbsolute) total = abs(total);
  // The relation is applied to the sign of the comparison and 0, so the total need not fit a
  // machine word. A total of 12 against a D of 9 gives a positive sign, for which '>:' holds and
  // '=:' does not.
  return holds(cmp(total, v[3].number), v[2], 0);
}

// Without coefficients each argument stands one place earlier than in compares: Xs, relation, D.
const auto Sum = QX_WHERE(holds(sum(v[0]), v[1], v[2]));
const auto Weighted = QX_WHERE(compares(v));
const auto Absolute = QX_WHERE(compares(v, true));
// An equality rather than an implication: B = 1 with a sum that does not hold is no solution, and
// neither is B = 0 with one that does.
const auto Reified = QX_WHERE(compares(v) == v[4]);
// Arguments are the elements, the lower and the upper bound, and the truth value. Whatever is not
// 0 counts once, so [2 0 1] counts 2; with the bounds 1 and 1 the truth value must then be 0. A
// lower bound above the upper one can hold for no count, which also calls for 0.
const auto Card = [](const Value& v) {
  const int64_t count = std::ranges::count_if(v[0], [](const Value& x) { return x != 0; });
  return (v[1] <= count && count <= v[2]) == v[3];
};

// Zero and negative coefficients are included, so terms may drop out or turn the direction of a
// bound.
const Shape As = each(integer(-3, 3));
const Shape Xs = each(var(0, 4));
// A product may have no factors at all, which compares takes as 1.
const Shape Products = each(each(var(0, 3), 0, 3));
const Shape D = var(0, 9);
// Leaves out "\\=:", since the domain sums do not cut a value for it: LinearPropagation expects 3
// to stay in X after dsumC [1] [X] '\\=:' 3. A row that demands exact domains would then not hold.
// "=:" fills four of the eight places, so it weighs more than the inequalities.
const Shape NoDisequality = oneOf({"=:", "=:", "=:", "=:", "<:", "=<:", ">:", ">=:"});

// The largest finite domain integer, the upper end of the range that the refusal messages in
// LinearPropagation spell out.
constexpr int Top = 134217726;

// The row with coefficients 1 and -1 and a constant D is a difference of two variables, a shape
// that can become an order or a disequality with an offset instead of a sum. The row of seven to
// nine terms keeps its domains at 0#2, since nine such variables already have 3^9 = 19683
// assignments, and D multiplies that by ten.
TEST_F(LinearOracle, BoundsSums) {
  checkAgainstBruteForce({
      {"FDP.sum", {Xs, relation(), D}, Sum, {.rounds = 100}},
      {"FDP.sumC", {As, Xs, relation(), D}, Weighted, {.rounds = 200}},
      {"FDP.sumC", {list({1, -1}), list({var(0, 5), var(0, 5)}), relation(), integer(0, 2)}, Weighted},
      {"FDP.sumC", {As, each(var(0, 2)), "=:", D}, Weighted, {.minLength = 7, .maxLength = 9}},
      {"FDP.sumCN", {As, Products, relation(), D}, Weighted, {.rounds = 200, .maxLength = 3}},
  });
}

TEST_F(LinearOracle, DomainSumsLeaveExactlyTheSupportedValues) {
  // Asks for more than soundness: a value that is left without a solution to support it also fails
  // the check. Only the rows that take these options are held to it; the last two rows allow any
  // relation and repeated variables, and are compared on solutions alone.
  const OracleOptions exact{.rounds = 150, .repeatsVariables = false, .isDomainConsistent = true};
  // The gaps make the sums have gaps too. Two such variables cannot add up to 9, 16 or 19,
  // although all three lie between the smallest sum 0 and the largest 22, so reasoning on bounds
  // would leave them in the result.
  const Shape sparse = each(var({0, 1, 3, 4, 7, 10, 11}));
  checkAgainstBruteForce({
      {"FDP.dsum", {sparse, NoDisequality, var(0, 20)}, Sum, exact},
      {"FDP.dsumC", {each(integer(-5, 5)), sparse, NoDisequality, var(0, 20)}, Weighted, exact},
      {"FDP.dsum", {Xs, relation(), D}, Sum, {.rounds = 80}},
      {"FDP.dsumC", {As, Xs, relation(), D}, Weighted, {.rounds = 120}},
  });
}

TEST_F(LinearOracle, AbsoluteSums) {
  checkAgainstBruteForce({{"FDP.sumAC", {As, Xs, relation(), D}, Absolute, {.rounds = 400, .maxLength = 3}}});
}

TEST_F(LinearOracle, ReifiedConstraints) {
  // The shared name makes the truth value the same variable as the B that may occur among the
  // terms or as D. Such a constraint speaks of its own truth: for 1·B '=:' 0 with truth value B, B
  // = 0 makes the sum hold and B = 1 makes it not hold, so neither is a solution.
  const Shape b = named("B", {0, 1});
  const Shape termOrB = oneOf({var(0, 3), var(0, 3), b});
  checkAgainstBruteForce({
      {"FDP.sumR", {Xs, relation(), D, boolean()}, QX_WHERE(holds(sum(v[0]), v[1], v[2]) == v[3])},
      {"FDP.sumCR", {As, Xs, relation(), D, boolean()}, Reified, {.rounds = 150, .maxLength = 3}},
      {"FDP.sumCR", {As, each(termOrB), relation(), termOrB, b}, Reified, {.rounds = 80}},
      {"FDP.sumCNR", {As, Products, relation(), D, boolean()}, Reified, {.rounds = 100, .maxLength = 2}},
      {"FDP.intR",
       {description(0, 5), oneOf({var(0, 6), boolean()}), boolean()},
       QX_WHERE(v[0].set.contains(v[1].number) == v[2]),
       {.rounds = 100, .isDomainConsistent = true}},
      {"FDP.card", {each(var(0, 2)), var(0, 3), var(0, 4), boolean()}, Card, {.rounds = 400}},
  });
}

// [X Y Z] and clauses [Builtin As Relation]. They compare X + Y, As·[X Y] or As·[X·Y X] with Z.
void postDisjunctionOfSums(const std::vector<TermWord>& arguments) {
  // The vectors of the disjunction builtins are built as tuples with the label '#'.
  const auto tuple = [](const std::vector<TermWord>& fields) { return qx_makeTuple(atoms::hash, fields); };
  const std::vector<TermWord> clauses = elementsOf(arguments[1]);
  const TermWord shared = tuple(elementsOf(arguments[0]));
  std::vector<TermWord> counts, controls, copies;
  // One entry per clause in all three vectors, so that index i means the same clause throughout.
  // The count is 1 because the loop below posts one sum for a clause. The copies are fresh
  // variables that stand for X, Y and Z within that clause.
  while (counts.size() < clauses.size()) {
    counts.push_back(qx_makeSmallInt(1));
    controls.push_back(qx_makeVariable());
    copies.push_back(tuple({qx_makeVariable(), qx_makeVariable(), qx_makeVariable()}));
  }
  // The set-up comes before the sums, which then work on the copies, and constrDisj comes last,
  // with the same controls, shared variables and copies. No sum is posted on the shared variables
  // themselves, as a clause that does not hold must not restrict them while another one may.
  post("FDB.constrDisjSetUp", {tuple(counts), tuple(controls), shared, tuple(copies)});
  for (size_t i = 0; i < clauses.size(); ++i) {
    const std::vector<TermWord> clause = elementsOf(clauses[i]), v = elementsOf(copies[i]);
    const std::string builtin = textOf(clause[0]);
    TermWord xs = qx_makeList({v[0], v[1]});
    // For products the terms are [[X Y] [X]], so that the coefficients a and b give a·X·Y + b·X,
    // the same total that someSumHolds computes.
    if (builtin == "sumCNCD") xs = qx_makeList({xs, qx_makeList({v[0]})});
    std::vector<TermWord> inputs{xs, clause[2], v[2], controls[i]};
    // sumCD takes Xs, relation, D and control; the two others want the coefficients in front. The
    // coefficients of a sumCD clause are therefore ignored, here and in someSumHolds.
    if (builtin != "sumCD") inputs.insert(inputs.begin(), clause[1]);
    post("FDP." + builtin, inputs);
  }
  post("FDB.constrDisj", {tuple(controls), shared, tuple(copies)});
}

// The reference for postDisjunctionOfSums, and the two must agree on what each builtin means. With
// X = 2, Y = 3 and coefficients 2 and -1, sumCD totals 5, sumCCD 2·2 - 3 = 1 and sumCNCD 2·6 - 2 =
// 10. One clause that holds is enough.
bool someSumHolds(const Value& v) {
  const int64_t x = v[0][0], y = v[0][1];
  return std::ranges::any_of(v[1], [&](const Value& clause) {
    const int64_t a = clause[1][0], b = clause[1][1];
    const std::string& builtin = clause[0].atom;
    const int64_t total = builtin == "sumCD"    ? x + y
                          : builtin == "sumCCD" ? a * x + b * y
                                                : a * x * y + b * x;
    return holds(total, clause[2], v[0][2]);
  });
}

TEST_F(LinearOracle, SumsInConstructiveDisjunctions) {
  // Exactly two coefficients, since every clause has two terms. The row's name is no builtin: its
  // own post function does the posting.
  const Shape clause = list({oneOf({"sumCD", "sumCCD", "sumCNCD"}), each(integer(-1, 2), 2, 2), relation()});
  checkAgainstBruteForce({{"disjunction",
                           {list({var(0, 3), var(0, 3), var(0, 5)}), each(clause, 1, 3)},
                           someSumHolds,
                           {.rounds = 300, .post = postDisjunctionOfSums}}});
}

// The terms nearly cancel, so that a wrapped or a rounded sum would give other solutions.
TEST_F(LinearOracle, LargeSumsAreExact) {
  const OracleOptions options{.rounds = 25};
  // The squares pass the ranges in which shortcuts still work: 46341² = 2147488281 is above 2^31 -
  // 1, (2^16)² is 2^32, and 94906266² is just above 2^53, from where a double no longer holds
  // every integer.
  for (const int size : {46341, 1 << 16, 94906266, Top}) {
    const Shape large = var(size - 3, size);
    const Shape as = list({size, -size, 1, -1});
    // The total is size·(X1 - X2) + X3 - X4. Terms near size² cancel down to 0 when X2 = X1 + 1,
    // X3 = size and X4 = 0, so real solutions sit next to near misses such as X3 = size - 1.
    const Shape xs = list({large, large, var({0, size, size - 1}), var(0, 2)});
    checkAgainstBruteForce({
        {"FDP.sumC", {as, xs, relation(), var(0, 2)}, Weighted, options},
        {"FDP.dsumC", {as, xs, relation(), var(0, 2)}, Weighted, options},
        {"FDP.sumAC", {as, xs, relation(), var(0, 2)}, Absolute, options},
        {"FDP.sumCR", {as, xs, relation(), var(0, 2), boolean()}, Reified, options},
    });
  }
}

TEST_F(LinearOracle, ProductsBeyondAnyMachineWordAreExact) {
  const Shape large = var(Top - 1, Top);
  for (const int factors : {2, 3, 6}) {
    // Six factors near 2^27 make a product near 2^162. The coefficients 5 and -5 cancel when both
    // products are equal, which leaves the small last variable to be compared with D; otherwise
    // the total is far from any value of D.
    const Shape product = each(oneOf({large, Top}), factors, factors);
    const Shape as = list({5, -5, 1});
    const Shape products = list({product, product, list({var(0, 2)})});
    checkAgainstBruteForce({
        {"FDP.sumCN", {as, products, relation(), var(0, 2)}, Weighted},
        {"FDP.sumCNR", {as, products, relation(), var(0, 2), boolean()}, Reified},
    });
  }
}

// Instances on which plausible shortcuts lose a solution or accept a false one.
TEST_F(LinearOracle, HardCases) {
  // A name that occurs twice in a row of the table is one variable, and several rows depend on
  // that.
  const auto x = [](const IntSet& domain) { return named("X", domain); };
  const auto y = [](const IntSet& domain) { return named("Y", domain); };
  const auto z = [](const IntSet& domain) { return named("Z", domain); };
  const IntSet three{0, 1, 2}, four{0, 1, 2, 3};
  // Some of the answers: 2X - 2Y + 1 is odd, so its absolute value is never 0. |2Y| = X keeps X
  // tied to the sum even though its coefficient there is 0, with solutions X = 0, Y = 0 and X = 2,
  // Y = 1. 65536² is 0 in 32 bits but not equal to 0, and 100000·30000 = 3000000000 would be
  // negative there, yet Z must be 0. In the first card row 1 + X <= Y forces X = 0 and Y = 1.
  std::vector<OracleRow> rows{
      {"FDP.dsum", {list({z({0, 1, 2, 3, 4, 5}), x({1, 3}), y({0, 10})}), "=:", 5}, Sum},
      {"FDP.sumAC", {list({2, -2, 1}), list({x(three), y(three), 1}), "=<:", 0}, Absolute},
      {"FDP.sumAC", {list({0, 2}), list({x(four), y(four)}), "=:", x(four)}, Absolute},
      {"FDP.sumAC", {list({1}), list({x(four)}), "\\=:", x(four)}, Absolute},
      {"FDP.sumC", {list({65536}), list({65536}), "=:", 0}, Weighted},
      {"FDP.sumCN", {list({1}), list({list({x(three), y(three)})}), "\\=:", 2}, Weighted},
      {"FDP.sumCN", {list({1}), list({list({x(four), x(four)})}), "=:", z({2, 3, 4})}, Weighted},
      {"FDP.sumCNR", {list({1}), list({list({x(four), y(four)})}), "=:", 6, z({0, 1})}, Reified},
      {"FDP.sumCR", {list({100000}), list({30000}), "=<:", 0, z({0, 1})}, Reified},
      {"FDP.card", {list({1, x({0, 1})}), 0, y({0, 1}), 1}, Card},
      {"FDP.card", {list({x({0, 1})}), y({1, 2}), 2, 1}, Card},
      {"FDP.card", {list({x({0, 1})}), y({1, 2}), 1, 0}, Card},
      {"FDP.card", {list({1, x({0, 1})}), 0, y({0, 1}), 0}, Card},
      {"FDP.card", {list({x(three)}), 1, 1, 1}, Card},
      {"FDP.card", {list({}), 0, 0, 1}, Card},
  };
  for (OracleRow& row : rows) row.options.rounds = 8;
  checkAgainstBruteForce(rows);
}

}  // namespace
