/*
 * Keeps a linear sum equal to, different from or at most 0, with one propagator for each relation.
 * A run first simplifies its sum, then hands over to a simpler propagator if only a difference of
 * two variables is left, and otherwise opens views and narrows through a SumView.
 */
#include "libfd/linear/bounds_sums.h"

#include <climits>

#include "libfd/linear/sum_view.h"
#include "libfd/order.h"

namespace {

bool hasOppositePair(const LinearSum& sum) { return sum.size() == 2 && sum.as[0] == -sum.as[1]; }

// Whether the sum has just turned out to be x - y + c.
bool isNewDifference(const LinearSum& sum) {
  return hasOppositePair(sum) && std::abs(sum.as[0]) == 1 && isUnifyFlagged();
}

template <class OffsetPropagator>
PropagateResult replaceByOffset(const LinearSum& sum) {
  // For -x + y + 3 the positive term is at index 1, so the sum reads y - x + 3 and the offset
  // passed on is -3.
  const int plus = sum.as[0] == 1 ? 0 : 1;
  // All offsets beyond the width of a domain mean the same.
  const int offset = static_cast<int>(std::clamp<Wide>(-sum.c, -INT_MAX, INT_MAX));
  return replaceBy(new OffsetPropagator(sum.xs[plus], sum.xs[1 - plus], offset));
}

struct LinearEqPropagator : PropagatorOf<LinearEqPropagator, linearEqProfile, LinearPropagator> {
  using PropagatorOf::PropagatorOf;
  TermWord getParameters() const override { return buildParameters(RelationAtom::Eq); }

  PropagateResult propagate() override {
    sum_.simplify();
    // Any opposite coefficients will do when the constant is 0: 3x - 3y = 0 also means x = y.
    if (hasOppositePair(sum_) && sum_.c == 0) return replaceByEquality(sum_.xs[0], sum_.xs[1]);
    // The views are opened only after simplify(), so that they match the terms it leaves.
    FdViews xs(sum_.xs);
    return SumView(sum_, xs).keepZero() ? leaveAll(xs) : PropFailed;
  }
};

struct LinearNotEqPropagator : PropagatorOf<LinearNotEqPropagator, linearNeqProfile, LinearPropagator> {
  using PropagatorOf::PropagatorOf;
  TermWord getParameters() const override { return buildParameters(RelationAtom::Neq); }

  PropagateResult propagate() override {
    sum_.simplify();
    if (isNewDifference(sum_)) return replaceByOffset<NotEqOffPropagator>(sum_);
    FdViews xs(sum_.xs);
    const PropagateResult result = SumView(sum_, xs).excludeZero();
    return result == PropEntailed ? leaveEntailed(xs) : result;
  }
};

struct LinearLessEqPropagator : PropagatorOf<LinearLessEqPropagator, linearLeqProfile, LinearPropagator> {
  using PropagatorOf::PropagatorOf;
  TermWord getParameters() const override { return buildParameters(RelationAtom::Leq); }

  PropagateResult propagate() override {
    sum_.simplify();
    return isNewDifference(sum_) ? replaceByOffset<LessEqOffPropagator>(sum_) : propagateLinearLeq(sum_);
  }
};

}  // namespace

PropagateResult propagateLinearLeq(const LinearSum& sum) {
  FdViews xs(sum.xs);
  const SumView view(sum, xs);
  if (!view.keepAtMostZero()) return PropFailed;
  // The range is read after the narrowing. If even its upper end is at most 0, no later change can
  // break the relation: x + y - 10 with both in 0..5 is entailed.
  return view.range().high <= 0 ? leaveEntailed(xs) : leaveAll(xs);
}

Propagator* makeLinearPropagator(LinearSum sum, RelationAtom relation) {
  // normalize() must run before the sum is moved, and its answer replaces the relation asked for.
  // Whatever is neither Eq nor Neq is then treated as "at most 0".
  switch (sum.normalize(relation)) {
    case RelationAtom::Eq: return new LinearEqPropagator(std::move(sum));
    case RelationAtom::Neq: return new LinearNotEqPropagator(std::move(sum));
    default: return new LinearLessEqPropagator(std::move(sum));
  }
}
