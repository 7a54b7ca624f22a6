// Puzzles with published answers.
#include "terms/list.h"
#include "tests/support/constraints/search.h"
#include "tests/support/machine/machine_test.h"

namespace {

using FdPuzzle = MachineTest;
using Terms = std::vector<TermWord>;

TermWord numbers(int count, int step) {
  ListBuilder list;
  for (int i = 1; i <= count; ++i) list.add(qx_makeSmallInt(i * step));
  return list.finish();
}

// Queen i stands in column i, and its variable is its row.
std::function<TermWord()> queens(int n, const char* distinct) {
  return [=] {
    const TermWord rows = qx_makeList(newFdVars(n, 1, n));
    post(distinct, {rows});
    post("FDP.distinctOffset", {rows, numbers(n, 1)});
    post("FDP.distinctOffset", {rows, numbers(n, -1)});
    return rows;
  };
}

TEST_F(FdPuzzle, Queens) {
  EXPECT_EQ(solve(queens(8, "FDP.distinct")).size(), 92);
  EXPECT_EQ(solve(queens(8, "FDP.distinctD"), {.collectsAtEveryNode = true}).size(), 92);
  EXPECT_EQ(solve(queens(10, "FDP.distinct")).size(), 724);
  EXPECT_EQ(solve(queens(10, "FDP.distinctD"), {SearchOptions::Random, 7}).size(), 724);
}

// Each i from 0 to 6 occurs x_i times in the sequence.
TEST_F(FdPuzzle, MagicSequenceByCounting) {
  const auto script = [] {
    const Terms xs = newFdVars(7, 0, 6);
    for (int i = 0; i < 7; ++i) post("FDP.exactly", {xs[i], qx_makeList(xs), qx_makeSmallInt(i)});
    return qx_makeList(xs);
  };
  const Value solutions{.kind = Value::List, .items = solve(script)};
  EXPECT_EQ(solutions.toString(), "[[3 2 1 1 0 0 0]]");
}

}  // namespace
