/*
 * Checks finite domains of integers, first against a naive model under long random sequences of
 * operations, then by tables of fixed cases. The random test holds three pairs of a domain and its
 * model; a step changes one pair, with a pair as operand, and then compares the three domains with
 * the runs that their models give. The threshold that decides between bit vectors and intervals is
 * global state that tests change, so the fixture sets it back after each test.
 */
#include "constraints/finite_domain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "terms/list.h"
#include "terms/printer.h"
#include "terms/record.h"
#include "tests/support/machine/machine_test.h"

namespace {

class FiniteDomainTest : public MachineTest {
 protected:
  void TearDown() override { fdSetThreshold(1024); }
};

FiniteDomain domainOf(std::vector<Interval> intervals) {
  FiniteDomain domain;
  domain.initIntervals(intervals);
  return domain;
}

// The model has one flag for each value near either end of the universe, and a single flag for the
// vast middle, which no operation of the test ever cuts.
class Model {
 public:
  static constexpr int Low = 1100;
  static constexpr int High = 40;
  static constexpr int Cells = Low + 1 + High;

  static Interval valuesOf(int cell) {
    if (cell == Low) return {Low, fdSup - High};
    const int value = cell < Low ? cell : fdSup - (Cells - 1 - cell);
    return {value, value};
  }

  // Sets each flag to what the function makes of it and of one value of its cell.
  template <class Function>
  void update(Function function) {
    for (int cell = 0; cell < Cells; ++cell) flags_[cell] = function(flags_[cell], valuesOf(cell).left);
  }

  bool contains(int n) const {
    if (n < 0 || n > fdSup) return false;
    // Large values are counted from the upper end: fdSup falls into the last cell, 1140, and fdSup
    // - 39 into cell 1101. What lies between the two ends is raised to the middle cell, 1100.
    return flags_[n <= Low ? n : std::max(Low, Cells - 1 - (fdSup - n))];
  }

  std::vector<Interval> runs() const {
    std::vector<Interval> runs;
    for (int cell = 0; cell < Cells; ++cell) {
      if (!flags_[cell]) continue;
      if (cell == 0 || !flags_[cell - 1]) runs.push_back(valuesOf(cell));
      runs.back().right = valuesOf(cell).right;
    }
    return runs;
  }

 private:
  bool flags_[Cells] = {};
};

// The runs are sorted, so the last one that begins below n gives the next smaller value, and the
// first that ends above n the next larger. For the runs 1#3 and 5 and n = 3 these are 2 and 5; -1
// stands for none.
void expectQueriesAt(const FiniteDomain& domain, const std::vector<Interval>& runs, int n) {
  int smaller = -1, larger = -1;
  Interval around{-1, -1};
  for (const Interval& run : runs) {
    if (run.left < n) smaller = std::min(run.right, n - 1);
    if (run.right > n && larger < 0) larger = std::max(run.left, n + 1);
    if (run.left <= n && n <= run.right) around = run;
  }
  EXPECT_EQ(domain.contains(n), around.left >= 0) << n;
  EXPECT_EQ(domain.getNextSmaller(n), smaller) << n;
  EXPECT_EQ(domain.getNextLarger(n), larger) << n;
  EXPECT_EQ(domain.getRunStart(n), around.left) << n;
  EXPECT_EQ(domain.getRunEnd(n), around.right) << n;
}

void expectSame(const FiniteDomain& domain, const std::vector<Interval>& runs) {
  std::vector<Interval> actual;
  for (const Interval& run : domain.runs()) actual.push_back(run);
  ASSERT_TRUE(actual == runs) << domain.toString() << " should be " << domainOf(runs).toString();

  int size = 0;
  for (const Interval& run : runs) size += run.size();
  EXPECT_EQ(domain.size(), size);
  EXPECT_EQ(domain.min(), runs.empty() ? -1 : runs.front().left);
  EXPECT_EQ(domain.max(), runs.empty() ? -1 : runs.back().right);
  EXPECT_EQ(domain.hasHoles(), runs.size() > 1);
  // A bit vector takes a word for each 32 values up to the maximum, intervals take two bounds for
  // each run: {0 10} needs 4 + 4 * 1 = 8 bytes as bits and 4 + 4 * 4 = 20 as intervals. A domain
  // in one run has no descriptor.
  const size_t items = domain.isBitVector() ? domain.max() / 32 + 1 : 2 * runs.size();
  EXPECT_EQ(domain.descriptorBytes(), domain.hasHoles() ? 4 + 4 * items : 0);
  EXPECT_TRUE(domain == domainOf(runs));
}

// A domain and its model, which undergo the same random operations.
class Twins {
 public:
  explicit Twins(std::mt19937& random) : random_(random) {}

  // The operation runs while the arguments of apply are evaluated, so apply finds the domain
  // already changed. The other pair may be this very pair; that works because the model reads a
  // cell before it writes it.
  void mutate(const Twins& other) {
    const int n = randomValue();
    const auto both = [&](bool in, int v) { return in && other.model_.contains(v); };
    const auto either = [&](bool in, int v) { return in || other.model_.contains(v); };
    switch (random_() % 18) {
      case 0: return apply(domain_.keepAtMost(n), [&](bool in, int v) { return in && v <= n; });
      case 1: return apply(domain_.keepAtLeast(n), [&](bool in, int v) { return in && v >= n; });
      case 2: return apply(domain_.intersectWith(other.domain_), both);
      case 3: return apply((domain_ = domain_.intersection(other.domain_)).size(), both);
      case 4: return apply(domain_.uniteWith(other.domain_), either);
      case 5: return apply((domain_ = domain_.unionOf(other.domain_)).size(), either);
      case 6: return apply((domain_ = domain_.complement()).size(), [](bool in, int) { return !in; });
      case 7:
        return apply(domain_.subtract(other.domain_),
                     [&](bool in, int v) { return in && !other.model_.contains(v); });
      case 8:
        return apply(domain_.assign(other.domain_).size(),
                     [&](bool, int v) { return other.model_.contains(v); });
      case 9: return apply(domain_.keepOnly(n), [&](bool in, int v) { return in && v == n; });
      case 10:
      case 11: return initRandomly();
      case 12:
      case 13:
      case 14: return apply(domain_.add(n), [&](bool in, int v) { return in || v == n; });
      default: return apply(domain_.remove(n), [&](bool in, int v) { return in && v != n; });
    }
  }

  void check() {
    const std::vector<Interval> runs = model_.runs();
    expectSame(domain_, runs);
    for (int i = 0; i < 4; ++i) expectQueriesAt(domain_, runs, randomValue());
  }

 private:
  // The values lie within 3 of an edge, so some fall outside the universe. They stay clear of the
  // model's middle cell, which starts at 1100; an edge beyond that would need a larger Low.
  int randomValue() {
    static constexpr int Edges[] = {0, 0, 31, 32, 63, 64, 1023, 1024, fdSup};
    return Edges[random_() % std::size(Edges)] + static_cast<int>(random_() % 7) - 3;
  }

  template <class Function>
  void apply(int returnedSize, Function function) {
    EXPECT_EQ(returnedSize, domain_.size());
    model_.update(function);
  }

  void initRandomly() {
    std::vector<Interval> intervals(random_() % 6);
    for (Interval& interval : intervals) {
      interval.left = randomValue();
      interval.right = random_() % 3 == 0 ? randomValue() : interval.left + static_cast<int>(random_() % 3);
    }
    // The model is set first, so that it does not depend on what initIntervals leaves in the
    // vector. An interval with its ends reversed contributes no value.
    model_.update([&](bool, int v) {
      return std::ranges::any_of(intervals, [&](Interval i) { return i.left <= v && v <= i.right; });
    });
    domain_.initIntervals(intervals);
  }

  std::mt19937& random_;
  FiniteDomain domain_;
  Model model_;
};

TEST_F(FiniteDomainTest, AgreesWithANaiveModelWhileTheThresholdChanges) {
  std::mt19937 random(1);
  Twins twins[] = {Twins(random), Twins(random), Twins(random)};
  for (int step = 0; step < 40000 && !HasFailure(); ++step) {
    SCOPED_TRACE(step);
    if (random() % 20 == 0) fdSetThreshold(std::array{0, 32, 1024, 1024, 1025}[random() % 5]);
    twins[random() % 3].mutate(twins[random() % 3]);
    // Checking the bystanders too shows a block that is shared or freed too early.
    for (Twins& pair : twins) pair.check();
  }
}

TEST_F(FiniteDomainTest, ThresholdChoosesTheRepresentation) {
  for (const auto& [asked, readBack] : {std::pair{0, 0}, {1, 32}, {1023, 1024}, {1024, 1024}, {1025, 1056}}) {
    fdSetThreshold(asked);
    EXPECT_EQ(fdThreshold(), readBack);
    // The hole is needed, as a domain in one run has no representation to choose. Asked for 1, the
    // threshold is 32: {0 2#37} is held as intervals, and cut to at most 31 it becomes a bit
    // vector.
    FiniteDomain domain(0, readBack + 5);
    domain.remove(1);
    EXPECT_FALSE(domain.isBitVector());
    domain.keepAtMost(readBack - 1);
    EXPECT_EQ(domain.isBitVector(), readBack > 0);
  }
}

TEST_F(FiniteDomainTest, PrintsRunsAndFindsTheMiddle) {
  // The middle is the element nearest to half the sum of the bounds, rounded down, and the smaller
  // one on a tie: for {1#3 5 7 8} the half is 4, with 3 and 5 equally near, so 3. Two neighbours
  // print as two values, three or more as a range.
  const struct {
    std::vector<Interval> intervals;
    const char* text;
    int middle;
  } rows[] = {
      {{}, "{}", -1},
      {{{-5, fdSup + 5}}, "{0#134217726}", 67108863},
      {{{3, 4}}, "{3 4}", 3},
      {{{0, 0}, {10, 10}}, "{0 10}", 0},
      {{{9, 10}, {0, 0}}, "{0 9 10}", 9},
      {{{7, 8}, {1, 3}, {5, 5}}, "{1#3 5 7 8}", 3},
      {{{2000, 2000}, {1, 900}, {1050, 1050}}, "{1#900 1050 2000}", 1050},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(domainOf(row.intervals).toString(), row.text);
    EXPECT_EQ(domainOf(row.intervals).getMidElement(), row.middle) << row.text;
  }
}

TEST_F(FiniteDomainTest, ReadsAndWritesDescriptions) {
  const auto n = qx_makeSmallInt;
  const auto range = [&](int low, int high) { return qx_makeHashPair(n(low), n(high)); };
  const auto complement = [](TermWord term) { return qx_makeTuple(atoms::compl_, {term}); };
  // Values below 0 are cut off, empty ranges vanish, and runs that overlap or touch are merged. A
  // domain in one run is written as a pair even for one value, [4#4], whereas a single value
  // beside other runs stays plain, as in [0#9 20].
  const std::pair<TermWord, const char*> rows[] = {
      {n(4), "[4#4]"},
      {n(-3), "nil"},
      {range(5, 2), "nil"},
      {range(-5, 3), "[0#3]"},
      {atoms::nil, "nil"},
      {qx_makeHashPair(n(1000), atoms::sup), "[1000#134217726]"},
      {qx_makeList({range(0, 5), n(20), range(3, 9), n(-1), range(40, 30)}), "[0#9 20]"},
      {qx_makeList({n(200000), atoms::bool_}), "[0#1 200000]"},
      {qx_makeList({range(0, 1023), n(1024)}), "[0#1024]"},
      {complement(atoms::bool_), "[2#134217726]"},
      {complement(qx_makeList({atoms::sup, n(0)})), "[1#134217725]"},
  };
  for (const auto& [description, text] : rows) {
    EXPECT_EQ(qx_termText(FiniteDomain::fromDescription(description).toTerm(), 9, 9), text);
  }

  ListBuilder evens;
  for (int value = 4000; value > 0; value -= 2) evens.add(n(value));
  EXPECT_EQ(FiniteDomain::fromDescription(evens.finish()).size(), 2000);
}

TEST_F(FiniteDomainTest, BoundsBeyondThirtyTwoBitsDoNotWrap) {
  // Cut to 32 bits, the bounds would hit the domain: 2 would be removed, 4 would fill the hole,
  // and the range would be 2 to 2. Taken in full they leave the 9 elements alone, until the last
  // call empties the domain.
  constexpr int64_t Wraps = int64_t{1} << 32;
  FiniteDomain domain = domainOf({{0, 3}, {5, 9}});
  EXPECT_EQ(domain.remove(Wraps + 2), 9);
  EXPECT_EQ(domain.add(Wraps + 4), 9);
  EXPECT_EQ(domain.keepRange(2 - Wraps, Wraps + 2), 9);
  EXPECT_EQ(domain.keepAtLeast(Wraps), 0);
}

TEST_F(FiniteDomainTest, ALoopOverTheElementsMayRemoveThem) {
  FiniteDomain domain;
  domain.initWords(std::array{0xc000000fu, 0x1u, 0u});
  std::vector<int> seen;
  // The loop removes the element it stands on, even 0 and 32, which are the bounds at that moment,
  // and must still reach the rest, across the border of the first word.
  for (const int n : domain) {
    seen.push_back(n);
    if (n % 2 == 0) domain.remove(n);
  }
  EXPECT_EQ(seen, (std::vector{0, 1, 2, 3, 30, 31, 32}));
  EXPECT_EQ(domain.toString(), "{1 3 31}");
}

}  // namespace
