// Puzzles with published answers.
#include "terms/list.h"
#include "terms/number.h"
#include "tests/support/constraints/search.h"
#include "tests/support/machine/machine_test.h"

namespace {

using LinearPuzzle = MachineTest;
using Terms = std::vector<TermWord>;

// Coefficients and variables pair up by position and must be equally many, or the builtin refuses
// the call.
void postSum(const std::vector<int>& coefficients, const Terms& xs, const char* relation, TermWord d) {
  ListBuilder as;
  for (const int a : coefficients) as.add(qx_makeSmallInt(a));
  post("FDP.sumC", {as.finish(), qx_makeList(xs), qx_atomFromString(relation), d});
}

void postDifferent(const Terms& xs) {
  for (size_t i = 0; i < xs.size(); ++i) {
    // Taking j below i posts each pair once, which makes 28 constraints for eight variables.
    for (size_t j = 0; j < i; ++j) postSum({1}, {xs[i]}, "\\=:", xs[j]);
  }
}

// Gives all solutions as the text of one list, so "[]" means that there are none.
std::string solutionsOf(const std::function<TermWord()>& script, const SearchOptions& options = {}) {
  return Value{.kind = Value::List, .items = solve(script, options)}.toString();
}

TEST_F(LinearPuzzle, SendMoreMoney) {
  const auto script = [] {
    // S and M start at 1, as leading digits.
    const TermWord s = newFdVar(1, 9), e = newFdVar(0, 9), n = newFdVar(0, 9), d = newFdVar(0, 9);
    const TermWord m = newFdVar(1, 9), o = newFdVar(0, 9), r = newFdVar(0, 9), y = newFdVar(0, 9);
    postDifferent({s, e, n, d, m, o, r, y});
    // SEND + MORE - 10000·M - 1000·O - 100·N - 10·E = Y, with repeated letters given as separate
    // terms.
    postSum({1000, 100, 10, 1, 1000, 100, 10, 1, -10000, -1000, -100, -10},
            {s, e, n, d, m, o, r, e, m, o, n, e}, "=:", y);
    return qx_makeList({s, e, n, d, m, o, r, y});
  };
  // The root before any search: propagation alone must fix S, M and O.
  EXPECT_EQ(textOf(TestSpace(script).root()), "[9 _{4#7} _{5#8} _{2#8} 1 0 _{2#8} _{2#8}]");
  EXPECT_EQ(solutionsOf(script, {.collectsAtEveryNode = true}), "[[9 5 6 7 1 0 8 2]]");
}

// Of eight marks, and with the first gap smaller than the last.
TermWord golombRuler(int maxLength) {
  Terms marks = newFdVars(8, 0, maxLength), distances;
  postEqual(marks[0], qx_makeSmallInt(0));
  for (size_t i = 0; i < marks.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const int gaps = static_cast<int>(i - j);
      // This distance is made of as many smaller ones, all different and positive, so it is at
      // least 1 + 2 + ... + gaps: three gaps need 6.
      distances.push_back(newFdVar(gaps * (gaps + 1) / 2, maxLength));
      postSum({1, -1}, {marks[i], marks[j]}, "=:", distances.back());
    }
  }
  postDifferent(distances);
  // The first distance pushed is marks[1] - marks[0] and the last is marks[7] - marks[6]. Ordering
  // them drops the mirror image of each ruler, so a single solution is left.
  postSum({1}, {distances.front()}, "<:", distances.back());
  return qx_makeList(marks);
}

TEST_F(LinearPuzzle, TheShortestGolombRulerOfEightMarksIs34Long) {
  // No ruler of length 33 and exactly one of 34 together show that 34 is the shortest.
  EXPECT_EQ(solutionsOf([] { return golombRuler(33); }, {SearchOptions::Naive}), "[]");
  EXPECT_EQ(solutionsOf([] { return golombRuler(34); },
                        {.order = SearchOptions::Naive, .collectsAtEveryNode = true}),
            "[[0 1 4 9 15 22 32 34]]");
}

TEST_F(LinearPuzzle, MagicSequenceByReifiedSums) {
  const auto script = [] {
    const Terms xs = newFdVars(7, 0, 6);
    const TermWord equal = qx_atomFromString("=:");
    for (int value = 0; value < 7; ++value) {
      const Terms bs = newFdVars(7, 0, 1);
      for (int i = 0; i < 7; ++i)
        post("FDP.sumR", {qx_makeList({xs[i]}), equal, qx_makeSmallInt(value), bs[i]});
      // The bs tell which x_i equal the value, so their sum is the number of its occurrences,
      // which must be x_value. In the answer 0 occurs three times, 1 twice, and 2 and 3 once each.
      post("FDP.sum", {qx_makeList(bs), equal, xs[value]});
    }
    return qx_makeList(xs);
  };
  EXPECT_EQ(solutionsOf(script, {.collectsAtEveryNode = true}), "[[3 2 1 1 0 0 0]]");
}

}  // namespace
