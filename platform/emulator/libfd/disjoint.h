// Two tasks on one machine, with starts x and y and durations dx and dy, do not overlap: x + dx ≤ y or
// y + dy ≤ x. FDP's disjoint propagators and Schedule's disjoint_card read the bounds alike and become a
// plain order as soon as the other order is excluded.
#pragma once

#include "libfd/builtins.h"
#include "libfd/order.h"

#define QX_DISJOINT_TYPES QX_TYPE_FD "," QX_TYPE_INT "," QX_TYPE_FD "," QX_TYPE_INT

// Ends the running propagator in first + duration ≤ second. Its views must have been left.
inline PropagateResult becomeOrder(TermWord first, int duration, TermWord second) {
  return replaceBy(new LessEqOffPropagator(first, second, -duration));
}

// The bounds of one pass.
class TwoTasks {
 public:
  TwoTasks(const FiniteDomain& x, int dx, const FiniteDomain& y, int dy)
      : xl_(x.min()), xh_(x.max()), yl_(y.min()), yh_(y.max()), dx_(dx), dy_(dy) {}

  // Whatever the values.
  bool xFirst() const { return yl_ >= xh_ + dx_; }
  bool yFirst() const { return xl_ >= yh_ + dy_; }

  bool xCanBeFirst() const { return yh_ >= xl_ + dx_; }
  bool yCanBeFirst() const { return xh_ >= yl_ + dy_; }

  // Removes the starts that overlap every start of the other.
  bool separate(FiniteDomain& x, FiniteDomain& y) const {
    return removeRange(x, yh_ - dx_ + 1, yl_ + dy_ - 1) && removeRange(y, xh_ - dy_ + 1, xl_ + dx_ - 1);
  }

 private:
  static bool removeRange(FiniteDomain& domain, int64_t low, int64_t high) {
    return low > high || domain.subtract(FiniteDomain(low, high)) != 0;
  }

  int64_t xl_, xh_, yl_, yh_, dx_, dy_;
};

// X DX Y DY with integer durations and starts that are at least bounded; those arguments are checked first.
inline PropagatorCall& expectTwoTasks(PropagatorCall& call) {
  return call.require(0, expect::intVarBounds)
      .require(1, expect::integer)
      .require(2, expect::intVarBounds)
      .require(3, expect::integer);
}
