// Every builtin of FSP against brute force: no solution is lost, and nothing else is accepted.
#include <algorithm>
#include <iterator>

#include "terms/atoms.h"
#include "tests/support/constraints/oracle.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

using namespace shape;
using FsSoundnessTest = MachineTest;

const OracleOptions Often = {.rounds = 120};
const OracleOptions Once = {.rounds = 8};  // For a fixed instance, which is searched in several orders.

// 63 and 64 lie on either side of a multiple of 64, so even this small universe has members on
// both sides of such a boundary. It keeps the number of candidate sets at eight.
const IntSet Few = {0, 63, 64};
Shape element() { return var({0, 1, 2, 5, 63, 64}); }

IntSet meet(const Value& a, const Value& b) {
  IntSet result;
  std::ranges::set_intersection(a.set, b.set, std::inserter(result, result.end()));
  return result;
}

IntSet minus(const Value& a, const Value& b) {
  IntSet result;
  std::ranges::set_difference(a.set, b.set, std::inserter(result, result.end()));
  return result;
}

// The members of all the sets, one set after the other.
std::vector<int> concatenate(const Value& sets) {
  std::vector<int> members;
  for (const Value& set : sets) members.insert(members.end(), set.set.begin(), set.set.end());
  return members;
}

// Passing the members through an IntSet folds duplicates, and the loss of length against
// concatenate is what areDisjoint looks for.
IntSet join(const Value& sets) {
  const std::vector<int> members = concatenate(sets);
  return {members.begin(), members.end()};
}

// {1 2} and {2 3} have four members one after the other but three when joined, so they are not
// disjoint. Empty sets add nothing to either side.
bool areDisjoint(const Value& sets) { return join(sets).size() == concatenate(sets).size(); }

bool isUnion(const Value& v) { return join({.items = {v[0], v[1]}}) == v[2].set; }
bool isSubset(const Value& v) { return minus(v[0], v[1]).empty(); }
bool isDisjoint(const Value& v) { return meet(v[0], v[1]).empty(); }
bool isMember(const Value& v) { return v[1].set.contains(v[0].number); }
// The truth value is compared as 0 or 1, so any other number in the third place is rejected.
bool isMemberReified(const Value& v) { return isMember(v) == v[2].number; }
// An empty set has no least member. The test for it must come first, because begin() of an empty
// set may not be dereferenced.
bool isMin(const Value& v) { return !v[0].set.empty() && *v[0].set.begin() == v[1]; }
bool isMax(const Value& v) { return !v[0].set.empty() && *v[0].set.rbegin() == v[1]; }
bool isDisjointN(const Value& v) { return areDisjoint(v[0]); }
bool isPartition(const Value& v) { return areDisjoint(v[0]) && join(v[0]) == v[1].set; }
// The members in the order of the list must already be ascending and without repeats. {1 3} then
// {2} gives 1 3 2 against 1 2 3 and is refused; a shared member makes the lengths differ. Empty
// sets may stand anywhere.
bool isSequence(const Value& v) { return std::ranges::equal(concatenate(v[0]), join(v[0])); }

// A set without gaps has as many members as its span: {62 63 64} spans 64 - 62 + 1 = 3 and has 3,
// while {62 64} spans 3 and has 2. The empty set counts as convex.
bool isConvex(const Value& v) {
  const IntSet& set = v[0].set;
  return set.empty() || *set.rbegin() - *set.begin() + 1 == std::ssize(set);
}

// The size test protects std::equal, which reads as many members from the set as the list has
// elements. Sets iterate in ascending order, so [5 2] does not describe {2 5}.
bool areSmallest(const Value& v) {
  return std::ssize(v[0].set) >= v[1].size() && std::equal(v[1].begin(), v[1].end(), v[0].set.begin());
}

// Both sides are read from the back, so the list itself is still ascending: [2 5] gives the two
// largest members of {1 2 5}.
bool areLargest(const Value& v) {
  return std::ssize(v[0].set) >= v[1].size() &&
         std::equal(v[1].items.rbegin(), v[1].items.rend(), v[0].set.rbegin());
}

// The last value decides: at 1, the second set equals the first and the second number equals the
// first; otherwise the second set is empty and the second number is 0. Where the given set is
// empty and the given number is 0, both choices hold.
bool isAllOrNothing(const Value& v) {
  return v[4] == 1 ? v[1].set == v[0].set && v[3].number == v[2].number : v[1].set.empty() && v[3] == 0;
}

// The arguments are five parallel lists, and row i takes the i-th element of each. The first list
// sets the number of rows, so the others must be at least as long.
bool areAllOrNothing(const Value& v) {
  for (int i = 0; i < v[0].size(); ++i) {
    if (!isAllOrNothing({.items = {v[0][i], v[1][i], v[2][i], v[3][i], v[4][i]}})) return false;
  }
  return true;
}

// A set whose flag is not 0 is selected and cut down to the set to be covered, so {1 9} covers
// {1}. A selected set that shares nothing with the target refuses the whole answer, and hence an
// empty target allows no selection at all. The remaining pieces must be disjoint and complete.
bool isExactCover(const Value& v) {
  Value selected;
  for (int i = 0; i < v[0].size(); ++i) {
    if (v[2][i] == 0) continue;
    selected.items.push_back({.set = meet(v[0][i], v[1])});
    if (selected.items.back().set.empty()) return false;
  }
  return areDisjoint(selected) && join(selected) == v[1].set;
}

TEST_F(FsSoundnessTest, Algebra) {
  checkAgainstBruteForce({
      {"FSP.intersection", {setVar(), setVar(), setVar()}, QX_WHERE(meet(v[0], v[1]) == v[2].set), Often},
      {"FSP.union", {setVar(), setVar(), setVar()}, isUnion, Often},
      {"FSP.diff", {setVar(), setVar(), setVar()}, QX_WHERE(minus(v[0], v[1]) == v[2].set), Often},
      {"FSP.subsume", {setVar(), setVar()}, isSubset, Often},
      {"FSP.disjoint", {setVar(), setVar()}, isDisjoint, Often},
      {"FSP.distinct", {setVar(Few), setVar(Few)}, QX_WHERE(v[0].set != v[1].set), Often},

      {"FSP.subsume", {namedSet("X", {1}, {1, 2, 3}), namedSet("Y", {2}, {1, 2, 3}, 0, 2)}, isSubset, Once},
      {"FSP.disjoint", {namedSet("X", {}, {1, 2}), namedSet("X")}, isDisjoint, Once},
      {"FSP.union", {namedSet("X", {}, {1, 2}), namedSet("X"), setValue({1})}, isUnion, Once},
  });
}

TEST_F(FsSoundnessTest, SetAndInteger) {
  checkAgainstBruteForce({
      {"FSP.include", {element(), setVar()}, isMember, Often},
      {"FSP.exclude", {element(), setVar()}, QX_WHERE(!isMember(v)), Often},
      {"FSP.card", {setVar(), var(0, 6)}, QX_WHERE(std::ssize(v[0].set) == v[1]), Often},
      {"FSP.min", {setVar(), element()}, isMin, Often},
      {"FSP.max", {setVar(), element()}, isMax, Often},
      {"FSP.isIn",
       {oneOf({-1, 0, 64}), setVar(), integer(0, 1)},
       isMemberReified,
       {.post =
            [](const auto& arguments) {
              // The oracle enumerates the truth value as the integer 0 or 1, which isMemberReified
              // compares, but the builtin is posted with a boolean term made from it.
              post("FSP.isIn",
                   {arguments[0], arguments[1], qx_makeBool(qx_smallIntValue(arguments[2]) == 1)});
            }}},

      {"FSP.min", {namedSet("S", {}, {2, 5}), named("D", {1, 5})}, isMin, Once},
      {"FSP.max", {namedSet("S", {}, {2, 5}), named("D", {2, 6})}, isMax, Once},
  });
}

// In the fixed boundsN instance the first number is 1, which the 0 branch refuses, so B must be 1,
// S {1}, T {2} and D 1. Both fixed partitionReified instances have no answer: with B at 0 nothing
// covers {1}, and with B at 1 the set {2} or {9} misses the target.
TEST_F(FsSoundnessTest, Reified) {
  const IntSet two = {1, 64};
  const Shape one = setValue({1}), b = named("B", {0, 1});
  checkAgainstBruteForce({
      {"FSP.equalR",
       {setVar(Few), setVar(Few), boolean()},
       QX_WHERE((v[0].set == v[1].set) == v[2].number),
       Often},
      {"FSP.includeR", {oneOf({element(), boolean()}), setVar(), boolean()}, isMemberReified, Often},
      {"FSP.isInR", {oneOf({-1, 0, 5, 64, 134217727}), setVar(), boolean()}, isMemberReified, Often},
      {"FSP.bounds",
       {someSetValue(Few), setVar(Few), integer(-1, 2), var(0, 3), boolean()},
       isAllOrNothing,
       Often},
      {"FSP.boundsN",
       {each(someSetValue(two)), each(setVar(two)), each(integer(0, 1)), each(var(0, 1)), each(boolean())},
       areAllOrNothing,
       {.rounds = 120, .maxLength = 3}},
      {"FSP.partitionReified",
       {each(someSetValue()), someSetValue(), each(var(0, 2))},
       isExactCover,
       {.rounds = 200, .maxLength = 7}},

      {"FSP.boundsN",
       {list({one, setValue({2})}), list({namedSet("S", {}, {1, 2}), namedSet("T", {}, {1, 2})}),
        list({1, 1}), list({1, named("D", {0, 1, 2})}), list({b, b})},
       areAllOrNothing,
       Once},
      {"FSP.partitionReified", {list({setValue({2})}), one, list({b})}, isExactCover, Once},
      {"FSP.partitionReified", {list({one, one, setValue({9})}), one, list({b, b, b})}, isExactCover, Once},
  });
}

// Both fixed instances have no answer. Next to {1}, A and B would both have to be {2}; and as a
// partition of {1}, both would need the member 1.
TEST_F(FsSoundnessTest, Vectors) {
  const Shape one = setValue({1});
  checkAgainstBruteForce({
      {"FSP.disjointN", {each(setVar())}, isDisjointN, Often},
      {"FSP.unionN", {each(setVar(Few)), setVar(Few)}, QX_WHERE(join(v[0]) == v[1].set), Often},
      {"FSP.partition", {each(setVar(Few)), setVar(Few)}, isPartition, {.rounds = 200}},

      {"FSP.disjointN",
       {list({one, namedSet("A", {}, {1, 2}, 1, 1), namedSet("B", {}, {1, 2}, 1, 1)})},
       isDisjointN,
       Once},
      {"FSP.partition",
       {list({namedSet("A", {}, {1, 2}, 1), namedSet("B", {}, {1, 2}, 1)}), one},
       isPartition,
       Once},
  });
}

// In the fixed seq instance X has a member and occurs twice, so its members repeat and no answer
// exists. In the fixed minN instance S contains 0, which forces D to 0.
TEST_F(FsSoundnessTest, Order) {
  const OracleOptions few = {.rounds = 120, .maxLength = 3};
  const Shape x = namedSet("X", {}, {0, 5}, 1);
  checkAgainstBruteForce({
      {"FSP.convex", {setVar({0, 1, 2, 62, 63, 64, 65})}, isConvex, Often},
      {"FSP.seq", {each(setVar())}, isSequence, Often},
      {"FSP.match",
       {setVar(), each(element())},
       QX_WHERE(std::ssize(v[0].set) == v[1].size() && areSmallest(v)),
       few},
      {"FSP.minN", {setVar(), each(element())}, areSmallest, few},
      {"FSP.maxN", {setVar(), each(element())}, areLargest, few},

      {"FSP.seq", {list({x, namedSet("Y", {}, {2, 10}, 1), x, setValue({9})})}, isSequence, Once},
      {"FSP.minN", {namedSet("S", {0}, {0, 1, 2}), list({named("D", {0, 1})})}, areSmallest, Once},
  });
}

TEST_F(FsSoundnessTest, Monitors) {
  // Sets that write their members on one stream read each other's, once they all have a monitor.
  const auto shareStream = [](const std::vector<TermWord>& sets) {
    const TermWord stream = qx_makeVariable();
    for (const TermWord set : sets) post("FSP.monitorIn", {set, stream});
  };
  // A stream that has ended holds all the members that were not known, and maybe integers outside the
  // universe, which say nothing.
  const auto isListed = [](const Value& v) {
    // Repeated elements fold into one and negative ones are dropped, so [~1 2 2] lists exactly
    // {2}.
    IntSet listed;
    for (const Value& element : v[1]) {
      if (element.number >= 0) listed.insert(static_cast<int>(element.number));
    }
    return listed == v[0].set;
  };
  const Shape element = oneOf({-1, 0, 2, 64});
  checkAgainstBruteForce({
      {"FSP.monitorIn",
       {namedSet("A", {}, {0, 1, 2, 63, 64}, 0, 3), namedSet("B", {}, {1, 2, 64, 65}, 1)},
       QX_WHERE(v[0].set == v[1].set),
       {.rounds = 40, .post = shareStream}},
      {"FSP.monitorIn",
       {namedSet("S", {}, {0, 1, 2, 63, 64}, 0, 2),
        oneOf({list({}), list({element}), list({element, element}), list({element, element, element})})},
       isListed},
  });
}

}  // namespace
