/*
 * Checks set constraints, made of a lower bound, an upper bound and a range of cardinalities, by
 * brute force over the subsets of five elements. A random sample pairs a constraint with the
 * subsets that satisfy it. One test tells constraints step by step and demands the exact solutions
 * and the tightest bounds, the next checks that relations and derived constraints lose no
 * solution, and the last compares fixed results as text. The fixture sets up the heap once and
 * sets the domain threshold back after each test, as samples change it.
 */
#include "constraints/fset_constraint.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <random>

#include "memory/heap.h"

namespace {

// A subset of `Elements` is a bit mask, and the model of a constraint is the set of its solutions.
constexpr std::array Elements = {0, 1, 63, 64, 100};
constexpr unsigned Subsets = 1u << Elements.size();
using Solutions = std::bitset<Subsets>;

// Bit i stands for Elements[i], so 6, with bits 1 and 2, gives {1 63}.
FSetValue valueOf(unsigned subset) {
  FSetValue value;
  for (size_t i = 0; i < Elements.size(); ++i) {
    if (subset >> i & 1) value.addElement(Elements[i]);
  }
  return value;
}

template <class Predicate>
Solutions where(Predicate holds) {
  Solutions solutions;
  for (unsigned s = 0; s < Subsets; ++s) solutions[s] = holds(s);
  return solutions;
}

Solutions solutionsOf(const FSetConstraint& constraint) {
  return where([&](unsigned s) { return constraint.valid(valueOf(s)); });
}

// The constraint has exactly these solutions, and states the tightest bounds that they allow.
void expectExactly(const FSetConstraint& constraint, Solutions solutions) {
  ASSERT_EQ(solutionsOf(constraint), solutions) << constraint.toString();
  ASSERT_EQ(constraint.isFailed(), solutions.none());
  EXPECT_EQ(constraint.isValue(), solutions.count() == 1);
  EXPECT_EQ(constraint.isEmptyValue(), solutions == Solutions(1));
  if (solutions.none()) return;

  // The lower bound starts with the full mask and loses what some solution lacks; the upper one
  // starts empty and gains what some solution has. From {1} and {1 63}, the masks 2 and 6, come 2
  // and 6 as bounds, 4 as unknown, and 1 to 2 as cardinality.
  unsigned glb = Subsets - 1, lub = 0;
  int cardMin = Elements.size(), cardMax = 0;
  for (unsigned s = 0; s < Subsets; ++s) {
    if (!solutions[s]) continue;
    glb &= s;
    lub |= s;
    cardMin = std::min(cardMin, std::popcount(s));
    cardMax = std::max(cardMax, std::popcount(s));
  }
  EXPECT_TRUE(constraint.glb().equals(valueOf(glb)) && constraint.lub().equals(valueOf(lub)));
  EXPECT_TRUE(constraint.unknown().equals(valueOf(lub & ~glb)));
  EXPECT_EQ(constraint.cardMin(), cardMin);
  EXPECT_EQ(constraint.cardMax(), cardMax);
}

class FSetConstraintTest : public testing::Test {
 protected:
  struct Sample {
    FSetConstraint constraint;
    Solutions solutions;
  };

  static void SetUpTestSuite() { qx_heapInit(); }
  void TearDown() override { fdSetThreshold(1024); }

  unsigned below(unsigned n) { return random_() % n; }

  Sample sample() {
    fdSetThreshold(std::array{0, 32, 1024}[below(3)]);
    // Joining two draws makes large upper bounds likely, and intersecting two makes lower bounds
    // small. About one sample in twenty does not clip the lower bound to the upper, so that failed
    // constraints occur too.
    const unsigned lub = below(Subsets) | below(Subsets);
    const unsigned glb = below(Subsets) & below(Subsets) & (below(20) == 0 ? ~0u : lub);
    const int low = below(3), high = low + below(5);
    const auto fits = [&](unsigned s) {
      return (glb & ~s) == 0 && (s & ~lub) == 0 && low <= std::popcount(s) && std::popcount(s) <= high;
    };
    return {{valueOf(glb), valueOf(lub), low, high}, where(fits)};
  }

  template <class Check>
  void forPairs(Check check) {
    for (int round = 0; round < 1500 && !HasFailure(); ++round) {
      const Sample a = sample(), b = sample();
      SCOPED_TRACE(a.constraint.toString() + " and " + b.constraint.toString());
      check(a, b);
    }
  }

  std::mt19937 random_{1};
};

TEST_F(FSetConstraintTest, SequencesOfTellsKeepExactlyTheSolutions) {
  forPairs([&](Sample a, const Sample& b) {
    for (int step = 0; step < 4; ++step) {
      expectExactly(a.constraint, a.solutions);
      const Sample before = a;
      // One time in four the number just below an element is taken, so that numbers outside the
      // subsets, such as 62 or -1, are told as well.
      const int n = Elements[below(Elements.size())] + (below(4) == 0 ? -1 : 0), card = below(4);
      // The tell has been made by the time keep runs, as its result is an argument; keep then
      // filters the solutions by the same condition.
      const auto keep = [&](bool consistent, auto holds) {
        a.solutions &= where([&](unsigned s) { return holds(valueOf(s)); });
        EXPECT_EQ(consistent, a.solutions.any());
      };
      using Set = const FSetValue&;
      FSetConstraint& c = a.constraint;
      switch (below(6)) {
        case 0: keep(c.include(n), [&](Set s) { return n < 0 || s.contains(n); }); break;
        case 1: keep(c.exclude(n), [&](Set s) { return !s.contains(n); }); break;
        case 2: keep(c.keepAtMost(n), [&](Set s) { return s.getMax() <= n; }); break;
        case 3: keep(c.keepAtLeast(n), [&](Set s) { return s.isEmpty() || s.getMin() >= n; }); break;
        case 4:
          keep(c.tellCard(card, card + 1), [&](Set s) { return s.card() == card || s.card() == card + 1; });
          break;
        default: keep(c.tellConstraint(b.constraint), [&](Set s) { return b.constraint.valid(s); });
      }
      // The loop goes on with a failed constraint, which later tells must leave failed.
      if (a.solutions.none()) continue;
      EXPECT_EQ(before.constraint.isWeakerThan(c), before.solutions != a.solutions);
      EXPECT_EQ(before.constraint.equals(c), before.solutions == a.solutions);
    }
  });
}

TEST_F(FSetConstraintTest, RelationsAndDerivedConstraintsLoseNoSolution) {
  forPairs([&](const Sample& a, const Sample& b) {
    const FSetConstraint &x = a.constraint, &y = b.constraint;
    FSetConstraint subset = x, superset = x, disjoint = x;
    subset.tellSubsetOf(y);
    superset.tellSupersetOf(y);
    disjoint.tellDisjoint(y);
    const FSetConstraint meet = x.intersection(y), join = x.unionOf(y), rest = x.difference(y);
    // The conjunction is exact, whereas the other results may admit more sets than needed and are
    // tested for losing none.
    expectExactly(x.conjunction(y), a.solutions & b.solutions);
    if (x.isFailed() || y.isFailed()) {
      for (const FSetConstraint& c : {subset, superset, disjoint, meet, join, rest})
        EXPECT_TRUE(c.isFailed());
      EXPECT_EQ(x.complement().isFailed(), x.isFailed());
      return;
    }

    bool alwaysSubset = true;
    for (unsigned s = 0; s < Subsets; ++s) {
      for (unsigned t = 0; t < Subsets; ++t) {
        if (!a.solutions[s] || !b.solutions[t]) continue;
        const FSetValue value = valueOf(s);
        ASSERT_TRUE((s & ~t) != 0 || subset.valid(value));
        ASSERT_TRUE((t & ~s) != 0 || superset.valid(value));
        ASSERT_TRUE((s & t) != 0 || disjoint.valid(value));
        ASSERT_TRUE(meet.valid(valueOf(s & t)) && join.valid(valueOf(s | t)) && rest.valid(valueOf(s & ~t)));
        ASSERT_TRUE(x.complement().valid(value.complement()));
        ASSERT_FALSE(s == t && x.cannotEqual(y));
        alwaysSubset &= (s & ~t) == 0;
      }
    }
    // Entailment is expected only if one side is a value. With x in {}..{1} and y in {1}..{1 63},
    // x is a subset of y in each case, yet the answer has to be false.
    EXPECT_EQ(x.isSubsetEntailed(y), alwaysSubset && (x.isValue() || y.isValue()));
  });
}

// Soundness alone would be met by operations that learn nothing.
TEST_F(FSetConstraintTest, DerivedConstraintsAreAsTightAsTheirRules) {
  const FSetConstraint x({1, 2}, {0, 70}, 4, 9), y({2, 3}, {2, 100}, 3, 5);
  const auto told = [](FSetConstraint c, auto tell, const FSetConstraint& other) {
    (c.*tell)(other);
    return c;
  };
  // For the difference, the lower bound {1} is what x requires and y cannot have, and the upper
  // bound loses 2 and 3, which y requires. The union has at least 4 elements, from x, and at most
  // 9 + 5 = 14.
  const std::pair<FSetConstraint, const char*> rows[] = {
      {{}, "{{}..{0#134217726}}#{0#134217727}"},
      {x.intersection(y), "{{2}..{2#70}}#{1#5}"},
      {x.unionOf(y), "{{1#3}..{0#100}}#{4#14}"},
      {x.difference(y), "{{1}..{0 1 4#70}}#{1#9}"},
      {x.complement(), "{{71#134217726}..{0 3#134217726}}#{134217656#134217725}"},
      {told({}, &FSetConstraint::tellSubsetOf, x), "{{}..{0#70}}#{0#9}"},
      {told(y, &FSetConstraint::tellSupersetOf, {{4, 4}, {0, 9}, 5, 6}), "{{2#4}..{2#100}}#5"},
      {told({}, &FSetConstraint::tellDisjoint, x), "{{}..{0 3#134217726}}#{0#134217725}"},
  };
  for (const auto& [constraint, text] : rows) EXPECT_EQ(constraint.toString(), text);
  EXPECT_TRUE(x.cannotEqual(y) && y.cannotEqual(x));
  // Here the bounds allow a common set, but 4 to 9 elements and 0 to 3 do not meet.
  EXPECT_TRUE(x.cannotEqual({{}, {0, 70}, 0, 3}));
  EXPECT_TRUE(FSetConstraint({}, FSetValue(FSetStateFull), fsFullSize).isFullValue());
}

}  // namespace
