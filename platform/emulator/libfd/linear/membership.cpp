// FDP.intR: whether a variable lies in a given domain.
#include "constraints/propagator_base.h"
#include "libfd/builtins.h"
#include "libfd/profiles.h"

namespace {

// Once b is known, x is narrowed to the domain or to what lies outside it, and the work is done.
// Until then the size of the intersection with x decides whether b can be set.
class IntRPropagator : public PropagatorOf<IntRPropagator, intRProfile> {
 public:
  IntRPropagator(TermWord description, TermWord x, TermWord b)
      : x_(x), b_(b), domain_(FiniteDomain::fromDescription(description)) {}
  ~IntRPropagator() override { domain_.releaseDescriptor(); }

  void updateHeapRefs(bool /*collecting*/) override { collectFields(x_, b_, domain_); }
  TermWord getParameters() const override { return makeParameters(x_, domain_.toString().c_str(), b_); }

  PropagateResult propagate() override {
    FdVarView x(x_), b(b_);
    if (b->isSingleton()) {
      const bool isLeft = b->min() == 1 ? x->intersectWith(domain_) : x->subtract(domain_);
      return isLeft ? leaveEntailed(x, b) : PropFailed;
    }
    // The intersection is a domain of its own with its own descriptor. Just its size is needed, so
    // it is released before any return.
    FiniteDomain common = x->intersection(domain_);
    const int inside = common.size();
    common.releaseDescriptor();
    // With x in 1..5 and the domain 4..9, 2 of 5 values are inside, so b stays open. With 0 or all
    // 5 inside, b becomes 0 or 1.
    if (inside != 0 && inside != x->size()) return leaveAll(x, b);
    b->keepOnly(inside != 0);
    return leaveEntailed(x, b);
  }

 private:
  TermWord x_, b_;
  FiniteDomain domain_;
};

}  // namespace

BuiltinStatus BIfdIntR(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdIntR, x, locations, 3, QX_TYPE_FD_DESCRIPTION "," QX_TYPE_FD "," QX_TYPE_BOOL);
  call.require(0, expect::domDescr).tolerate(1, expect::intVarAny).tolerate(2, expect::boolVar);
  return imposeOn<IntRPropagator>(call, 0, 1, 2);
}
