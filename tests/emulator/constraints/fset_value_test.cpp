/*
 * Runs random operations on finite set values and on a bitmask model side by side, and after each
 * step compares all three sets with their models through a FiniteDomain built from the bits. Two
 * smaller tests check that a set and the domain it was built from stay independent, and how sets
 * are printed and turned into terms and back. The heap, the atom cache and the set operations are
 * set up once, before the first test.
 */
#include "constraints/fset_value.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "terms/atoms.h"
#include "terms/printer.h"
#include "terms/set_value_ops.h"

namespace {

class FSetValueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    qx_heapInit();
    initAtomCache();
    initSetValueOps();
  }
  // The random test leaves the threshold at 0, 32 or 1024, whichever it drew last, so it is put
  // back for the tests that follow.
  void TearDown() override { fdSetThreshold(1024); }
};

// The model cuts the universe into cells that no operation of the test splits, and holds a bit for each.
using Model = uint32_t;
// A cell runs from its start to one before the next start, so 2 stands for 2 to 30. An element
// that the test adds, removes or keeps by itself needs a cell of its own, or the model could not
// follow it.
constexpr std::array CellStarts = {0,  1,  2,  31,  32,   33,   62,   63,        64,    65,
                                   66, 67, 95, 100, 1023, 1024, 1025, fsSup - 1, fsSup, fsFullSize};
// The last entry only ends the last cell, so 20 entries make 19 cells, and Universe has its 19 low
// bits set.
constexpr int Cells = CellStarts.size() - 1;
constexpr Model Universe = (1u << Cells) - 1;

int firstOf(int cell) { return CellStarts[cell]; }
int lastOf(int cell) { return CellStarts[cell + 1] - 1; }

// Counts a cell only if it lies wholly in the range. Bounds may lie outside the universe: -1 to -1
// gives no cell, as does a low above its high.
Model cellsWithin(int low, int high) {
  Model model = 0;
  for (int cell = 0; cell < Cells; ++cell)
    model |= Model{low <= firstOf(cell) && lastOf(cell) <= high} << cell;
  return model;
}

std::vector<Interval> intervalsOf(Model model) {
  std::vector<Interval> intervals;
  for (int cell = 0; cell < Cells; ++cell) {
    if (model >> cell & 1) intervals.push_back({firstOf(cell), lastOf(cell)});
  }
  return intervals;
}

FiniteDomain domainOf(Model model) {
  std::vector<Interval> intervals = intervalsOf(model);
  FiniteDomain domain;
  domain.initIntervals(intervals);
  return domain;
}

void expectSame(const FSetValue& value, Model model) {
  const FiniteDomain domain = domainOf(model);
  // A failed ASSERT leaves only this function. The loop over the steps ends because it asks
  // HasFailure.
  ASSERT_TRUE(value.toDomain() == domain) << value.toString() << " should be " << domain.toString();
  EXPECT_EQ(value.card(), domain.size());
  EXPECT_EQ(value.getMin(), domain.min());
  EXPECT_EQ(value.getMax(), domain.max());
  for (const int start : CellStarts) {
    for (const int n : {start - 100, start - 1, start, start + 1}) {
      ASSERT_EQ(value.contains(n), domain.contains(n)) << value.toString() << " at " << n;
      ASSERT_EQ(value.getNextLarger(n), domain.getNextLarger(n)) << value.toString() << " at " << n;
      ASSERT_EQ(value.getNextSmaller(n), domain.getNextSmaller(n)) << value.toString() << " at " << n;
    }
  }
}

struct Twins {
  FSetValue value;
  Model model = 0;
};

// Takes set by value because other may be the very twin that the caller replaces. The bounds may
// be -5 or fsSup + 1, and elements may be -1 or fsFullSize; the model expects what lies outside to
// be ignored.
Twins randomSuccessor(Twins set, const Twins& other, std::mt19937& random) {
  constexpr std::array Elements = {-1, 0, 1, 31, 32, 62, 63, 64, 65, 1023, 1024, fsSup, fsFullSize};
  const int n = Elements[random() % Elements.size()];
  const int low = random() % 8 == 0 ? -5 : firstOf(random() % Cells);
  const int high = random() % 3 == 0 ? fsSup + random() % 2 : lastOf(random() % Cells);
  const Model scattered = random() & Universe;
  switch (random() % 10) {
    case 0: return {FSetValue(low, high), cellsWithin(low, high)};
    case 1: return {FSetValue(domainOf(scattered)), scattered};
    case 2: return {set.value.intersection(other.value), set.model & other.model};
    case 3: return {set.value.unionOf(other.value), set.model | other.model};
    case 4: return {set.value.difference(other.value), set.model & ~other.model};
    case 5: return {set.value.complement(), Universe & ~set.model};
    case 6: set.value.addElement(n); return {set.value, set.model | cellsWithin(n, n)};
    case 7: set.value.removeElement(n); return {set.value, set.model & ~cellsWithin(n, n)};
    case 8: set.value.keepOnly(n); return {set.value, set.model & cellsWithin(n, n)};
    default: return other;
  }
}

TEST_F(FSetValueTest, AgreesWithANaiveModelWhileTheThresholdChanges) {
  std::mt19937 random(1);
  std::array<Twins, 3> sets;
  for (int step = 0; step < 10000 && !HasFailure(); ++step) {
    SCOPED_TRACE(step);
    if (random() % 20 == 0) fdSetThreshold(std::array{0, 32, 1024}[random() % 3]);
    Twins& changed = sets[random() % 3];
    changed = randomSuccessor(changed, sets[random() % 3], random);
    // Checking the bystanders too shows a shared block that was changed or freed.
    for (const Twins& set : sets) {
      expectSame(set.value, set.model);
      EXPECT_EQ(changed.value.equals(set.value), changed.model == set.model);
      EXPECT_EQ(changed.value.isSubsetOf(set.value), (changed.model & ~set.model) == 0);
    }
  }
}

// The value must keep 107 although the domain loses it later, and 102 although a domain made from
// the value loses it.
TEST_F(FSetValueTest, SharesNoBlockWithADomain) {
  FiniteDomain domain(100, 110);
  domain.remove(105);
  const FSetValue value(domain);
  domain.remove(107);
  value.toDomain().remove(102);
  EXPECT_EQ(value.toString(), "{100#104 106#110}#10");
}

TEST_F(FSetValueTest, PrintsAndDescribesItsRuns) {
  // Two neighbours are listed singly in the printed set but form a range in the term: {63 64}
  // against [63#64].
  const struct {
    FSetValue value;
    const char *printed, *description;
  } rows[] = {
      {{}, "{}#0", "nil"},
      {FSetValue(FSetStateFull), "{0#134217726}#134217727", "[0#134217726]"},
      {FSetValue(1, 3).unionOf({5, 5}), "{1#3 5}#4", "[1#3 5]"},
      {{63, 64}, "{63 64}#2", "[63#64]"},
      {{100, 100}, "{100}#1", "[100]"},
      {FSetValue(70, 2000).difference({71, 1999}), "{70 2000}#2", "[70 2000]"},
      {FSetValue(64, fsSup).unionOf({5, 5}), "{5 64#134217726}#134217664", "[5 64#134217726]"},
  };
  for (const auto& row : rows) {
    const TermWord set = qx_makeFSetValue(row.value);
    EXPECT_EQ(qx_termText(setValueOps.copy(set)), row.printed);
    EXPECT_EQ(qx_termText(setValueOps.toTerm(set), 10, 10), row.description);
    EXPECT_TRUE(setValueOps.equals(setValueOps.fromTerm(setValueOps.toTerm(set)), set)) << row.printed;
  }
}

}  // namespace
