#include "libfd/linear/domain_sums.h"

#include <vector>

#include "libfd/linear/bounds_sums.h"
#include "libfd/linear/sum_view.h"
#include "libfd/profiles.h"
#include "libfd/rounding.h"
#include "libfd/supports.h"

namespace {

// The values of the term that put its summand within the range.
Interval divideRangeByCoefficient(const Summand& summand, WideRange range) {
  if (summand.a < 0) std::swap(range.low, range.high);
  const int min = summand.x->min(), max = summand.x->max();
  return {static_cast<int>(std::clamp<Wide>(ceilDiv<Wide>(range.low, summand.a), min, max + 1)),
          static_cast<int>(std::clamp<Wide>(floorDiv<Wide>(range.high, summand.a), min - 1, max))};
}

// Sorts the ranges, and joins those that touch.
void coalesce(std::vector<WideRange>& ranges) {
  std::ranges::sort(ranges, {}, &WideRange::low);
  size_t count = 0;
  for (const WideRange& range : ranges) {
    if (count > 0 && range.low <= ranges[count - 1].high + 1) {
      ranges[count - 1].high = std::max(ranges[count - 1].high, range.high);
    } else {
      ranges[count++] = range;
    }
  }
  ranges.resize(count);
}

// Finds the values of one term, the target, with which the others can make the sum 0.
class SupportSearch {
 public:
  SupportSearch(const SumView& sum, const Summand& target) : target_(target), constant_(sum.constant) {
    for (const Summand& summand : sum.summands) {
      if (&summand != &target) levels_.push_back({.summand = summand});
    }
    // A large coefficient leaves few candidates, and a small one at the end fits most remainders.
    std::ranges::sort(levels_, std::greater(), [](const Level& level) { return std::abs(level.summand.a); });
    WideRange later{0, 0};
    for (size_t i = levels_.size(); i-- > 0;) {
      levels_[i].later = later;
      const auto [low, high] = levels_[i].summand.range();
      later = {later.low + low, later.high + high};
    }
  }

  // A box is one interval of each other term. This takes a box to reach every sum between its extremes, which
  // is true if the coefficients are 1 or -1. Boxes are merged term by term, before their number multiplies.
  bool keepBoxSupport() const {
    const WideRange own = target_.range();
    std::vector<WideRange> sums{{constant_, constant_}}, extended;
    for (const Level& level : levels_) {
      const WideRange useful{-(level.later.high + own.high), -(level.later.low + own.low)};
      extended.clear();
      for (const Interval run : level.summand.x->runs()) {
        const auto [low, high] = level.summand.over(run.left, run.right);
        for (const WideRange& sum : sums) {
          if (sum.low + low <= useful.high && sum.high + high >= useful.low)
            extended.push_back({sum.low + low, sum.high + high});
        }
      }
      coalesce(extended);
      sums.swap(extended);
    }
    std::vector<Interval> support;
    support.reserve(sums.size());
    for (const WideRange& sum : sums)
      support.push_back(divideRangeByCoefficient(target_, {-sum.high, -sum.low}));
    return keepIntervals(*target_.x, support);
  }

  bool keepTupleSupport() {
    std::vector<Interval> support;
    for (const int value : *target_.x) {
      if (canAddUpTo(-(constant_ + Wide{target_.a} * value))) support.push_back({value, value});
    }
    return keepIntervals(*target_.x, support);
  }

 private:
  struct Level {
    // Starts on the values with which the later terms can still reach the goal.
    void enter(Wide newGoal) {
      goal = newGoal;
      const Interval candidates = divideRangeByCoefficient(summand, {goal - later.high, goal - later.low});
      value = candidates.left - 1;
      lastValue = candidates.right;
    }
    bool advance() {
      value = summand.x->getNextLarger(value);
      return value >= 0 && value <= lastValue;
    }

    Summand summand;
    WideRange later = {};  // Of the summands behind it.
    Wide goal = 0;         // For it and for them.
    int value = 0;
    int lastValue = 0;
  };

  // A depth-first search through the values of the other terms.
  bool canAddUpTo(Wide goal) {
    if (levels_.empty()) return goal == 0;
    levels_[0].enter(goal);
    for (int depth = 0; depth >= 0;) {
      Level& level = levels_[depth];
      if (!level.advance()) {
        --depth;
      } else if (++depth == std::ssize(levels_)) {
        return true;
      } else {
        levels_[depth].enter(level.goal - Wide{level.summand.a} * level.value);
      }
    }
    return false;
  }

  const Summand& target_;
  Wide constant_;
  std::vector<Level> levels_;
};

// No value of a solution is ever removed, so one exact pass reaches the fixpoint.
bool keepSupportedValues(const SumView& sum) {
  const auto forAll = [&](auto test) { return std::ranges::all_of(sum.summands, test); };
  if (sum.summands.empty()) return sum.constant == 0;
  if (!forAll([&](const Summand& target) { return SupportSearch(sum, target).keepBoxSupport(); }))
    return false;
  if (forAll([](const Summand& summand) { return std::abs(summand.a) == 1; })) return true;
  return forAll([&](const Summand& target) { return SupportSearch(sum, target).keepTupleSupport(); });
}

PropagateResult propagateDomainEq(const LinearSum& sum) {
  FdViews xs(sum.xs);
  return keepSupportedValues(SumView(sum, xs)) ? leaveAll(xs) : PropFailed;
}

// It narrows nothing, and only asks whether the equality can still hold.
PropagateResult propagateDomainNeq(const LinearSum& sum) {
  const FdViews xs(sum.xs, ViewMode::Encapsulated);
  const SumView view(sum, xs);
  const bool isDetermined = view.isDetermined();
  if (!keepSupportedValues(view)) return PropEntailed;
  return isDetermined ? PropFailed : PropSleep;
}

// By whether the sum is weighted, and by RelationAtom.
constexpr ProfileNode* Profiles[2][6] = {{&dsumEqProfile, &dsumNeqProfile, &dsumLeqProfile, &dsumLessProfile,
                                          &dsumGeqProfile, &dsumGreaterProfile},
                                         {&dsumCEqProfile, &dsumCNeqProfile, &dsumCLeqProfile,
                                          &dsumCLessProfile, &dsumCGeqProfile, &dsumCGreaterProfile}};

class DomainSumPropagator : public LinearPropagator {
 public:
  DomainSumPropagator(LinearSum sum, RelationAtom relation, ProfileNode* profile)
      : LinearPropagator(std::move(sum)), profile_(profile), relation_(sum_.normalize(relation)) {}

  size_t sizeOf() const override { return sizeof *this; }
  ProfileNode* getProfile() const override { return profile_; }
  TermWord getParameters() const override { return buildParameters(relation_); }

  PropagateResult propagate() override {
    sum_.simplify();
    if (relation_ == RelationAtom::Leq) return propagateLinearLeq(sum_);
    return relation_ == RelationAtom::Eq ? propagateDomainEq(sum_) : propagateDomainNeq(sum_);
  }

 private:
  ProfileNode* profile_;
  RelationAtom relation_;
};

}  // namespace

Propagator* makeDomainPropagator(LinearSum sum, RelationAtom relation, bool isWeighted) {
  return new DomainSumPropagator(std::move(sum), relation, Profiles[isWeighted][static_cast<int>(relation)]);
}
