/*
 * Narrows integer domains by their bounds or by one excluded value until nothing more follows. The
 * offset propagators keep two variables apart by a constant, and the extremum propagator ties a
 * third to the smaller or larger of two. Once variables are unified, the extremum becomes an
 * equality or a plain order and is replaced. The builtins check the arguments and impose the
 * result.
 */
#include "libfd/order.h"

#include "libfd/posting.h"

PropagateResult LessEqOffPropagator::propagate() {
  // With x and y unified, x cancels out and the sign of c alone decides.
  if (isUnifyFlagged() && isSameVariable(x_, y_)) return c_ >= 0 ? PropEntailed : PropFailed;
  FdVarView x(x_), y(y_);
  const int64_t c = c_;
  // One pass suffices: the first step lowers only the maximum of x, and the second reads its
  // minimum.
  if (!x->keepAtMost(y->max() + c) || !y->keepAtLeast(x->min() - c)) return PropFailed;
  return x->max() <= y->min() + c ? leaveEntailed(x, y) : leaveAll(x, y);
}

PropagateResult NotEqOffPropagator::propagate() {
  FdVarView x(x_), y(y_);
  const int64_t c = c_;
  // Nothing can be removed until one side is fixed: x = 5 with c = 2 takes 3 from y.
  if (x->isSingleton()) return y->remove(x->min() - c) ? leaveEntailed(x, y) : PropFailed;
  if (y->isSingleton()) return x->remove(y->min() + c) ? leaveEntailed(x, y) : PropFailed;
  return leaveAll(x, y);
}

BuiltinStatus BIfdLessEqOff(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdLessEqOff, x, locations, 3, QX_TYPE_FD "," QX_TYPE_FD "," QX_TYPE_INT);
  call.require(0, expect::intVarBounds).require(1, expect::intVarBounds).require(2, expect::integer);
  if (!call.ready()) return call.status();
  return call.impose(new LessEqOffPropagator(call[0], call[1], call.integer(2)));
}

namespace {

// z = min(x, y), or z = max(x, y). Each rule is the mirror image of the other's.
template <bool isMinimum, ProfileNode& profile>
struct ExtremumPropagator : PropagatorOf<ExtremumPropagator<isMinimum, profile>, profile, TernaryPropagator> {
  using ExtremumPropagator::PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    const TermWord x_ = this->x_, y_ = this->y_, z_ = this->z_;
    if (isUnifyFlagged()) {
      if (isSameVariable(x_, y_)) return replaceByEquality(x_, z_);
      // The extremum is one argument, which lies on its side of the other.
      if (isSameVariable(x_, z_)) return replaceBy(makeOrder(x_, y_));
      if (isSameVariable(y_, z_)) return replaceBy(makeOrder(y_, x_));
    }
    FdVarView x(x_), y(y_), z(z_);
    return untilStable([&] { return narrow(*x, *y, *z); }, x, y, z) ? leaveAll(x, y, z) : PropFailed;
  }

 private:
  static Propagator* makeOrder(TermWord extremum, TermWord other) {
    return isMinimum ? new LessEqOffPropagator(extremum, other, 0)
                     : new LessEqOffPropagator(other, extremum, 0);
  }

  static bool narrow(FiniteDomain& x, FiniteDomain& y, FiniteDomain& z) {
    if constexpr (isMinimum) {
      // With x in 3..9 and y in 5..7, z is kept in 3..7; if z starts at 4, x rises to 4..9.
      return z.keepRange(std::min(x.min(), y.min()), std::min(x.max(), y.max())) && x.keepAtLeast(z.min()) &&
             y.keepAtLeast(z.min());
    } else {
      // The same x and y keep z in 5..9.
      return z.keepRange(std::max(x.min(), y.min()), std::max(x.max(), y.max())) && x.keepAtMost(z.max()) &&
             y.keepAtMost(z.max());
    }
  }
};

}  // namespace

BuiltinStatus BIfdMinimum(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdMinimum, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<ExtremumPropagator<true, minimumProfile>, 0, 1, 2>(call, expect::intVarBounds);
}

BuiltinStatus BIfdMaximum(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdMaximum, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<ExtremumPropagator<false, maximumProfile>, 0, 1, 2>(call, expect::intVarBounds);
}
