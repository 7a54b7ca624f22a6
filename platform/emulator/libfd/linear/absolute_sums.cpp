/*
 * Compares |S| with d through two sums over the same domains, S and -S, each combined with d.
 * Equality and "at least" hold if either case does, so both are tried on copies and the results
 * united. "At most" and disequality need both cases, so these work on the real domains directly. A
 * run merges the terms of S first, then opens the views, and builds both cases from them.
 */
#include "libfd/linear/absolute_sums.h"

#include "constraints/fixpoint.h"
#include "libfd/linear/sum_view.h"
#include "libfd/profiles.h"

namespace {

using Rule = bool (SumView::*)() const;

// Applies the rule to private copies of the domains, which the case keeps.
bool survivesOnCopies(const SumView& sum, Rule rule) {
  // The summands can be redirected through a const view. From here on the case points at its
  // copies, so its failure leaves the real domains untouched. The caller has to release the
  // descriptors of the copies.
  for (Summand& summand : sum.summands)
    summand.x = new (cpiHeapAlloc(sizeof(FiniteDomain))) FiniteDomain(summand.x->copy());
  return (sum.*rule)();
}

// The cases are over the same domains. Each domain keeps what some surviving case allows.
bool keepEither(const SumView& first, const SumView& second, Rule rule) {
  // The real domains must be noted first, since survivesOnCopies replaces the pointers in both
  // cases.
  const std::span<FiniteDomain*> domains = scratchArray<FiniteDomain*>(first.summands.size());
  std::ranges::transform(first.summands, domains.begin(), &Summand::x);
  const bool firstLives = survivesOnCopies(first, rule), secondLives = survivesOnCopies(second, rule);
  for (size_t i = 0; i < domains.size(); ++i) {
    FiniteDomain &one = *first.summands[i].x, &other = *second.summands[i].x;
    // For |x - 5| >= 3 with x in 0..10, the cases leave 0..2 and 8..10, and x keeps both parts. A
    // failed case contributes nothing.
    if (firstLives && secondLives) one.uniteWith(other);
    if (firstLives || secondLives) domains[i]->intersectWith(firstLives ? one : other);
    one.releaseDescriptor();
    other.releaseDescriptor();
  }
  return firstLives || secondLives;
}

class AbsLinearPropagator : public LinearPropagator {
 public:
  // Between integers |S| < d is |S| + 1 <= d, so strictness becomes an offset of 1. It is read
  // from the parameter, as relation_ has already lost it.
  AbsLinearPropagator(LinearSum sum, RelationAtom relation, TermWord d)
      : LinearPropagator(std::move(sum)),
        relation_(withoutStrictness(relation)),
        offset_(isStrict(relation)),
        d_(d) {}

  size_t sizeOf() const override { return sizeof *this; }
  void updateHeapRefs(bool /*collecting*/) override { collectFields(sum_, d_); }
  TermWord getParameters() const override {
    return makeParameters(sum_.as, sum_.xs, relationText(relation_), d_);
  }

  ProfileNode* getProfile() const override {
    switch (relation_) {
      case RelationAtom::Eq: return &absSumEqProfile;
      case RelationAtom::Neq: return &absSumNeqProfile;
      case RelationAtom::Leq: return &absSumLeqProfile;
      default: return &absSumGeqProfile;
    }
  }

  PropagateResult propagate() override {
    sum_.mergeTerms();
    FdViews xs(sum_.xs);
    FdVarView d(d_);
    return narrow(xs, d) ? leaveAll(xs, d) : PropFailed;
  }

 private:
  static RelationAtom withoutStrictness(RelationAtom relation) {
    if (relation == RelationAtom::Less) return RelationAtom::Leq;
    return relation == RelationAtom::Greater ? RelationAtom::Geq : relation;
  }

  // sign·S + dSign·d + offset. If d is also a term of S, its twin, the two make one summand.
  SumView makeCase(int sign, const FdViews& xs, int dSign, const FdVarView& d) const {
    const std::span<Summand> summands = scratchArray<Summand>(sum_.size() + 1);
    bool hasTwin = false;
    for (int i = 0; i < sum_.size(); ++i) {
      const bool isTwin = isSameVariable(sum_.xs[i], d_);
      // With S = 2x + y and d = x, "at most" gives x the coefficient 2 - 1 = 1 in one case and -2
      // - 1 = -3 in the other.
      summands[i] = {sign * sum_.as[i] + (isTwin ? dSign : 0), &*xs[i]};
      hasTwin |= isTwin;
    }
    summands.back() = {dSign, &*d};
    return {summands.first(summands.size() - hasTwin), sign * sum_.c + offset_};
  }

  bool narrow(const FdViews& xs, const FdVarView& d) const {
    // An open twin counts twice here, so the disequality never meets a coefficient that has cancelled out.
    if (relation_ == RelationAtom::Neq && xs.size() + !d->isSingleton() > 1) return true;
    // "At most" is S - d <= 0 and -S - d <= 0; "at least" is S + d <= 0 or -S + d <= 0.
    const int dSign = relation_ == RelationAtom::Geq ? 1 : -1;
    const SumView plus = makeCase(1, xs, dSign, d), minus = makeCase(-1, xs, dSign, d);
    switch (relation_) {
      case RelationAtom::Eq: return keepEither(plus, minus, &SumView::keepZero);
      case RelationAtom::Geq: return keepEither(plus, minus, &SumView::keepAtMostZero);
      case RelationAtom::Neq: return plus.excludeZero() != PropFailed && minus.excludeZero() != PropFailed;
      // Both cases narrow the same domains, so what one removes can let the other remove more.
      default: return untilStable([&] { return plus.keepAtMostZero() && minus.keepAtMostZero(); }, xs, d);
    }
  }

  RelationAtom relation_;
  int offset_;  // 1 for a strict relation.
  TermWord d_;
};

}  // namespace

Propagator* makeAbsolutePropagator(LinearSum sum, RelationAtom relation, TermWord d) {
  return new AbsLinearPropagator(std::move(sum), relation, d);
}
