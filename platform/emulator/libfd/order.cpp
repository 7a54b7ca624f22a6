#include "libfd/order.h"

#include "libfd/builtins.h"

PropagateResult LessEqOffPropagator::propagate() {
  if (isUnifyFlagged() && isSameVariable(x_, y_)) return c_ >= 0 ? PropEntailed : PropFailed;
  FdVarView x(x_), y(y_);
  const int64_t c = c_;
  if (!x->keepAtMost(y->max() + c) || !y->keepAtLeast(x->min() - c)) return PropFailed;
  return x->max() <= y->min() + c ? leaveEntailed(x, y) : leaveAll(x, y);
}

PropagateResult NotEqOffPropagator::propagate() {
  FdVarView x(x_), y(y_);
  const int64_t c = c_;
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
