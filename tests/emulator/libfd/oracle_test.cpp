// The propagators of all-different, non-overlap, disjointness, counting and element against brute force.
#include "tests/support/constraints/oracle.h"

#include <algorithm>

#include "tests/support/machine/machine_test.h"

using namespace shape;

namespace {

using FdOracle = MachineTest;

// Whether the sums v[0][i] + offsets[i] are pairwise different.
bool allDifferent(const Value& xs, const std::vector<int64_t>& offsets) {
  // Sorting puts equal sums side by side, so one look at neighbours finds any duplicate. The
  // values 1 and 2 with offsets 1 and 0 both give 2 and are refused. There must be an offset for
  // each element.
  std::vector<int64_t> sums;
  for (int i = 0; i < xs.size(); ++i) sums.push_back(xs[i] + offsets[i]);
  std::ranges::sort(sums);
  return std::ranges::adjacent_find(sums) == sums.end();
}

std::vector<int64_t> numbers(const Value& vector) { return {vector.begin(), vector.end()}; }

// Arguments are the starts and sizes in x, then those in y. Two rectangles are apart if one ends
// at or before the start of the other in either direction, so touching is allowed: start 0 with
// size 2 is clear of start 2. Sizes of 0 and -1 occur too, and go through the same formula.
bool noOverlap(const Value& v) {
  const Value &x = v[0], &dx = v[1], &y = v[2], &dy = v[3];
  for (int i = 0; i < x.size(); ++i) {
    for (int j = 0; j < i; ++j) {
      if (!(x[i] + dx[i] <= x[j] || x[j] + dx[j] <= x[i] || y[i] + dy[i] <= y[j] || y[j] + dy[j] <= y[i]))
        return false;
    }
  }
  return true;
}

// Plain distinctness is the offset form with zero offsets. The rows that demand exact domains use
// no repeated variables, and one of them has domains with gaps. In the last row both rectangles
// start at X and at y = 0 with positive sizes, so they overlap for every X and there is no
// solution.
TEST_F(FdOracle, AllDifferent) {
  checkAgainstBruteForce({
      {"FDP.distinct",
       {each(var(0, 4))},
       QX_WHERE(allDifferent(v[0], std::vector<int64_t>(v[0].size()))),
       {.rounds = 150, .maxLength = 5}},
      {"FDP.distinctOffset",
       {each(var(0, 4)), each(integer(-2, 2))},
       QX_WHERE(allDifferent(v[0], numbers(v[1]))),
       {.rounds = 150, .maxLength = 5}},
      {"FDP.distinct2",
       {each(var(0, 3)), each(integer(-1, 2)), each(var(0, 2)), each(integer(-1, 2))},
       noOverlap,
       {.rounds = 200}},
      {"FDP.distinctD",
       {each(var(0, 5))},
       QX_WHERE(allDifferent(v[0], std::vector<int64_t>(v[0].size()))),
       {.rounds = 150, .maxLength = 6}},
      {"FDP.distinctD",
       {each(var({0, 1, 2, 4, 7}))},
       QX_WHERE(allDifferent(v[0], std::vector<int64_t>(v[0].size()))),
       {.rounds = 200, .maxLength = 5, .repeatsVariables = false, .isDomainConsistent = true}},
      // Runs of values that the same domains share, which the graph takes as one node.
      {"FDP.distinctD",
       {each(var(0, 7))},
       QX_WHERE(allDifferent(v[0], std::vector<int64_t>(v[0].size()))),
       {.rounds = 200, .maxLength = 5, .repeatsVariables = false, .isDomainConsistent = true}},
      // One variable for several rectangles.
      {"FDP.distinct2",
       {list({named("X", {0, 1, 2}), named("X")}), list({1, 3}), list({0, 0}), list({1, 1})},
       noOverlap},
  });
}

TEST_F(FdOracle, Disjointness) {
  // Tasks are given as start and duration twice. A negative duration puts the end before the
  // start, and is compared like any other.
  const auto apart = [](const Value& v) { return v[0] + v[1] <= v[2] || v[2] + v[3] <= v[0]; };
  // With tasks of no total length both orders may hold at once, and then the order may be either.
  const auto ordered = [](const Value& v) {
    // Order 0 puts the first task before the second, and 1 the reverse. Two tasks of duration 0
    // that both start at 2 satisfy either.
    return v[4] == 0 ? v[0] + v[1] <= v[2] : v[4] == 1 && v[2] + v[3] <= v[0];
  };
  // In the last row X is both the first start and the order. X = 0 asks the second task to start
  // after the first ends; X = 1 asks it to end by 1, which only start 0 with duration 1 does.
  checkAgainstBruteForce({
      {"FDP.disjoint", {var(0, 6), integer(-1, 3), var(0, 6), integer(-1, 3)}, apart, {.rounds = 300}},
      {"FDP.disjointC",
       {var(0, 6), integer(-1, 3), var(0, 6), integer(-1, 3), boolean()},
       ordered,
       {.rounds = 300}},
      {"FDP.disjointC", {var(0, 2), integer(-2, 2), var(0, 2), 0, boolean()}, ordered, {.rounds = 100}},
      // The order is one of the starts.
      {"FDP.disjointC", {named("X", {0, 1}), integer(1, 2), var(0, 3), integer(1, 2), named("X")}, ordered},
  });
}

int64_t occurrences(const Value& xs, int64_t v) {
  return std::ranges::count_if(xs, [v](const Value& x) { return x == v; });
}

bool isElement(const Value& v) {
  // Indices count from 1. The two range checks come first, so that an index of 0 or past the end
  // is no solution and the vector is not read outside its bounds.
  return v[0] >= 1 && v[0] <= v[1].size() && v[1][static_cast<int>(v[0]) - 1] == v[2];
}

TEST_F(FdOracle, CountingAndElement) {
  // The value -1 lies outside every domain, so it occurs 0 times: "exactly" then needs N = 0 and
  // "atLeast" too, while "atMost" accepts any N.
  const Shape n = var(0, 4), xs = each(var(0, 3)), value = integer(-1, 3);
  checkAgainstBruteForce({
      {"FDP.exactly", {n, xs, value}, QX_WHERE(occurrences(v[1], v[2]) == v[0]), {.rounds = 300}},
      {"FDP.atLeast", {n, xs, value}, QX_WHERE(occurrences(v[1], v[2]) >= v[0]), {.rounds = 300}},
      {"FDP.atMost", {n, xs, value}, QX_WHERE(occurrences(v[1], v[2]) <= v[0]), {.rounds = 300}},
      // The count is an element.
      {"FDP.exactly", {named("N", {0, 2}), list({named("N")}), 0}, QX_WHERE(occurrences(v[1], v[2]) == v[0])},
      {"FDP.exactly",
       {named("N", {0, 1, 2}), list({named("N"), var(0, 2)}), integer(0, 2)},
       QX_WHERE(occurrences(v[1], v[2]) == v[0])},
      {"FDP.exactly", {1, list({var(0, 9)}), -1}, QX_WHERE(occurrences(v[1], v[2]) == v[0])},
      {"FDP.element", {var(0, 5), each(integer(-1, 4)), var(0, 4)}, isElement, {.rounds = 300}},
      {"FDP.element", {named("I", {1, 2, 3}), list({2, 3, 9}), named("I")}, isElement},
      {"FDP.element", {named("I", {0, 1, 2, 3, 4}), each(integer(0, 4)), named("I")}, isElement},
  });
}

}  // namespace
