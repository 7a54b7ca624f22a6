// The ways in which the small propagators of FDP are posted.
#pragma once

#include "libfd/builtins.h"
#include "libfd/shapes.h"

#define QX_FD_TYPES_3 QX_TYPE_FD "," QX_TYPE_FD "," QX_TYPE_FD
#define QX_FD_CONSTANT_TYPES QX_TYPE_FD "," QX_TYPE_INT "," QX_TYPE_FD

// Each argument passes the same check, and the propagator is imposed when at most one of them is a free
// variable, which it then constrains. P takes the arguments in the given order.
template <class P, int... order>
BuiltinStatus imposeWithOneFree(PropagatorCall& call, expect::Check check) {
  for (int position = 0; position < static_cast<int>(sizeof...(order)); ++position)
    call.tolerate(position, check);
  if (!call.ready(1)) return call.status();
  return call.impose(new P(call[order]...));
}

// X C Z, with an integer C and finite-domain terms X and Z, of which one may be free. `make` takes X, C and
// Z.
BuiltinStatus imposeWithConstant(PropagatorCall& call, bool refusesZero, auto make) {
  call.tolerate(0, expect::intVarBounds).require(1, expect::integer);
  // No integer divides by 0, whatever X and Z are.
  if (refusesZero && call.ready() && call.integer(1) == 0) return StatusFail;
  call.tolerate(2, expect::intVarBounds);
  if (!call.ready(1)) return call.status();
  return call.impose(make(call[0], call.integer(1), call[2]));
}
