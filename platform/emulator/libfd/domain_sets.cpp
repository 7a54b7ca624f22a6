// Constraints between domains rather than values: the domain of one variable is kept within those of others.
// Between determined arguments they all mean equality. They never narrow the arguments that they read from.
#include "libfd/posting.h"
#include "support/diagnostics.h"

namespace {

// The domain of x within that of y.
struct SubsetPropagator : PropagatorOf<SubsetPropagator, subsetProfile, BinaryPropagator> {
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_);
    if (isSameVariable(x_, y_)) return leaveEntailed(x, y);
    return x->intersectWith(*y) ? leaveAll(x, y) : PropFailed;
  }
};

// The domain of z within the intersection, or the union, of those of x and y.
template <bool isIntersection, ProfileNode& profile>
struct DomainSetPropagator
    : PropagatorOf<DomainSetPropagator<isIntersection, profile>, profile, TernaryPropagator> {
  using DomainSetPropagator::PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    const TermWord x_ = this->x_, y_ = this->y_, z_ = this->z_;
    if (isUnifyFlagged()) {
      if (isSameVariable(x_, y_)) return replaceBy(new SubsetPropagator(z_, x_));
      if (isSameVariable(x_, z_))
        return isIntersection ? replaceBy(new SubsetPropagator(x_, y_)) : PropEntailed;
      if (isSameVariable(y_, z_))
        return isIntersection ? replaceBy(new SubsetPropagator(y_, x_)) : PropEntailed;
    }
    FdVarView x(x_), y(y_), z(z_);
    FiniteDomain bound = isIntersection ? x->intersection(*y) : x->unionOf(*y);
    const bool isLeft = z->intersectWith(bound);
    bound.releaseDescriptor();
    return isLeft ? leaveAll(x, y, z) : PropFailed;
  }
};

}  // namespace

BuiltinStatus BIfdInter(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdInter, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<DomainSetPropagator<true, interProfile>, 0, 1, 2>(call, expect::intVarAny);
}

BuiltinStatus BIfdUnion(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdUnion, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<DomainSetPropagator<false, unionProfile>, 0, 1, 2>(call, expect::intVarAny);
}

// Programs reach the subset of domains through FDP.inter and FDP.union only.
BuiltinStatus BIfdSubset(TermWord* /*x*/, const int* /*locations*/) {
  QX_warning("This foreign function must never be called.");
  return StatusFail;
}
