// Order between integers. The two offset propagators are what many others turn into once their constraint
// has become that simple.
#pragma once

#include "libfd/shapes.h"

// x ≤ y + c
struct LessEqOffPropagator : PropagatorOf<LessEqOffPropagator, lessEqOffProfile, VarVarIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// x ≠ y + c
struct NotEqOffPropagator : PropagatorOf<NotEqOffPropagator, notEqOffProfile, VarVarIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};
