// FDP.card: whether the number of true elements of a vector lies between l and u. Any value but 0 is true.
#include "libfd/builtins.h"
#include "libfd/shapes.h"

namespace {

// One application of the rules, on open views. It answers PropSleep unless it has settled the constraint.
class CardRules {
 public:
  CardRules(const FdViews& xs, FiniteDomain& l, FiniteDomain& u, FiniteDomain& b)
      : xs_(xs), l_(l), u_(u), b_(b) {}

  PropagateResult apply() {
    if (!b_.isSingleton() && u_.max() < l_.min()) return settle(b_.keepOnly(0));
    if (b_.isSingletonValue(1) && !(l_.keepAtMost(u_.max()) && u_.keepAtLeast(l_.min()))) return PropFailed;
    for (const FdVarView& x : xs_) {
      ones_ += x->isSingleton() && x->min() != 0;
      possible_ += x->max() != 0;
    }
    if (u_.max() < ones_ || possible_ < l_.min()) return settle(b_.keepOnly(0));
    if (l_.max() <= ones_ && possible_ <= u_.min()) return settle(b_.keepOnly(1));
    if (!b_.isSingleton()) return PropSleep;
    return b_.min() == 1 ? keepInside() : keepOutside();
  }

 private:
  static PropagateResult settle(bool holds) { return holds ? PropEntailed : PropFailed; }
  static PropagateResult goOn(bool holds) { return holds ? PropSleep : PropFailed; }

  // These come before any narrowing of l or u, which may be elements and would then be passed over.
  bool makeOpenElementsFalse() const {
    return std::ranges::all_of(xs_, [](const FdVarView& x) { return x->isSingleton() || x->keepOnly(0); });
  }
  bool makeOpenElementsTrue() const {
    return std::ranges::all_of(xs_, [](const FdVarView& x) { return x->isSingleton() || x->remove(0); });
  }

  PropagateResult keepInside() const {
    if (ones_ < possible_) {
      if (ones_ == u_.max()) return settle(makeOpenElementsFalse() && u_.keepAtLeast(ones_));
      if (possible_ == l_.min()) return settle(makeOpenElementsTrue() && l_.keepAtMost(possible_));
    }
    return goOn(l_.keepAtMost(possible_) && u_.keepAtLeast(ones_));
  }

  PropagateResult keepOutside() const {
    if (possible_ <= u_.min()) {  // The count must stay below l.
      if (ones_ < possible_ && ones_ == l_.max() - 1)
        return settle(makeOpenElementsFalse() && l_.keepAtLeast(ones_ + 1));
      return goOn(l_.keepAtLeast(ones_ + 1));
    }
    if (l_.max() <= ones_) {  // The count must exceed u.
      if (ones_ < possible_ && possible_ == u_.min() + 1)
        return settle(makeOpenElementsTrue() && u_.keepAtMost(possible_ - 1));
      return goOn(u_.keepAtMost(possible_ - 1));
    }
    return PropSleep;
  }

  const FdViews& xs_;
  FiniteDomain &l_, &u_, &b_;
  int ones_ = 0;      // The elements that are determined and true,
  int possible_ = 0;  // and those that can be true.
};

class CardPropagator : public PropagatorOf<CardPropagator, cardProfile, VectorPropagator> {
 public:
  CardPropagator(TermWord xs, TermWord l, TermWord u, TermWord b) : PropagatorOf(xs), l_(l), u_(u), b_(b) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(xs_, l_, u_, b_); }
  TermWord getParameters() const override { return makeParameters(xs_, l_, u_, b_); }

  PropagateResult propagate() override {
    FdViews xs(xs_);
    FdVarView l(l_), u(u_), b(b_);
    PropagateResult result = PropSleep;
    // Narrowing l or u changes the count if they are among the elements.
    untilStable([&] { return (result = CardRules(xs, *l, *u, *b).apply()) == PropSleep; }, l, u);
    if (result == PropFailed) return PropFailed;
    return result == PropEntailed ? leaveEntailed(xs, l, u, b) : leaveAll(xs, l, u, b);
  }

 private:
  TermWord l_, u_, b_;
};

}  // namespace

BuiltinStatus BIfdCard(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdCard, x, locations, 4,
                      QX_VECTOR_OF QX_TYPE_FD "," QX_TYPE_FD "," QX_TYPE_FD "," QX_TYPE_BOOL);
  call.require(0, expect::vectorOf<expect::intVarBounds>);
  call.require(1, expect::intVarBounds).require(2, expect::intVarBounds).tolerate(3, expect::boolVar);
  return imposeOn<CardPropagator>(call, 0, 1, 2, 3);
}
