/*
 * Decides whether a linear relation holds, and ties the answer to the variable b. Each run
 * simplifies the sum and evaluates the relation without narrowing its terms. If the outcome is
 * certain, b is set to it. If b is known first, the propagator replaces itself by the plain
 * relation or its opposite.
 */
#include "libfd/linear/reified_sums.h"

#include "libfd/linear/bounds_sums.h"
#include "libfd/linear/sum_view.h"
#include "libfd/profiles.h"

namespace {

// Empty while the bounds do not tell.
using Truth = std::optional<bool>;

// What only the narrowing of the private copies has determined proves nothing.
Truth isZero(const LinearSum& sum) {
  const FdViews xs(sum.xs, ViewMode::Encapsulated);
  const SumView view(sum, xs);
  // Must be asked before keepZero, which narrows the copies and could determine them.
  const bool isDetermined = view.isDetermined();
  if (!view.keepZero()) return false;
  return isDetermined ? Truth(true) : std::nullopt;
}

// With x in 1..3 and y in 3..5, x - y lies in -4..0, so it is certainly at most 0.
Truth isAtMostZero(const LinearSum& sum) {
  const auto [low, high] = SumView(sum, FdViews(sum.xs, ViewMode::Ask)).range();
  if (low > 0) return false;
  return high <= 0 ? Truth(true) : std::nullopt;
}

class ReifiedLinearPropagator : public LinearPropagator {
 public:
  ReifiedLinearPropagator(LinearSum sum, RelationAtom relation, TermWord b)
      : LinearPropagator(std::move(sum)), relation_(sum_.normalize(relation)), b_(b) {}

  size_t sizeOf() const override { return sizeof *this; }
  ProfileNode* getProfile() const override { return &reifiedProfileOf(relation_); }
  void updateHeapRefs(bool /*collecting*/) override { collectFields(sum_, b_); }
  TermWord getParameters() const override { return buildParameters(relation_, b_); }

  PropagateResult propagate() override {
    sum_.simplify();
    const Truth truth = evaluate();
    FdVarView b(b_);
    // This fails if b already has the other value.
    if (truth) return b->keepOnly(*truth) ? leaveEntailed(b) : PropFailed;
    if (b.leave()) return PropSleep;
    // Here b is known while the sum is still undecided. The sum is moved away, so this propagator
    // must not use it again.
    return replaceBy(makeLinearPropagator(std::move(sum_), b->min() == 1 ? relation_ : opposite()));
  }

 private:
  // It closes its views again, since b may be one of the terms.
  Truth evaluate() const {
    if (relation_ == RelationAtom::Leq) return isAtMostZero(sum_);
    const Truth truth = isZero(sum_);
    return truth && relation_ == RelationAtom::Neq ? !*truth : truth;
  }

  // The opposite of Leq is Greater, which is outside the three normal relations, so whoever takes
  // it has to normalize the sum again.
  RelationAtom opposite() const {
    if (relation_ == RelationAtom::Leq) return RelationAtom::Greater;
    return relation_ == RelationAtom::Eq ? RelationAtom::Neq : RelationAtom::Eq;
  }

  RelationAtom relation_;
  TermWord b_;
};

}  // namespace

Propagator* makeReifiedPropagator(LinearSum sum, RelationAtom relation, TermWord b) {
  return new ReifiedLinearPropagator(std::move(sum), relation, b);
}

ProfileNode& reifiedProfileOf(RelationAtom relation) {
  if (relation == RelationAtom::Leq) return reifiedLeqProfile;
  return relation == RelationAtom::Eq ? reifiedEqProfile : reifiedNeqProfile;
}
