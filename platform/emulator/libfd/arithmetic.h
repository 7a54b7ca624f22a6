// Arithmetic between finite-domain integers. The bounds propagators narrow the least and the greatest values
// only; those whose class ends in D keep exactly the values that have a support.
//
// Where two arguments turn out to be one variable, the sums and products become the classes of 2x = y and
// x·x = y. Other coincidences are left to the general rules, which then run to their fixpoint.
#pragma once

#include <optional>

#include "libfd/order.h"

// x + y = z
struct PlusPropagator : PropagatorOf<PlusPropagator, plusProfile, TernaryPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// x mod c = z: the rules that come before those of either class of remainder. They may settle the
// constraint, and otherwise leave it to `narrow`, which takes the open views of x and z.
std::optional<PropagateResult> settleRemainder(TermWord x, TermWord z, int c, FdVarView& xView,
                                               FdVarView& zView);

PropagateResult propagateRemainder(TermWord x_, TermWord z_, int c, auto narrow) {
  if (isUnifyFlagged() && isSameVariable(x_, z_))
    return replaceBy(new LessEqOffPropagator(x_, qx_makeSmallInt(c), -1));
  FdVarView x(x_), z(z_);
  if (const std::optional<PropagateResult> settled = settleRemainder(x_, z_, c, x, z)) return *settled;
  return narrow(x, z) ? leaveAll(x, z) : PropFailed;
}
