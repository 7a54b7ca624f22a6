// Linear sums that narrow bounds only. They are also what other propagators turn into once they are linear.
#pragma once

#include "libfd/linear/linear_sum.h"

// For "the sum, the relation, 0".
Propagator* makeLinearPropagator(LinearSum sum, RelationAtom relation);

// A run that keeps a simplified sum at most 0. Between integers that leaves supported values only.
PropagateResult propagateLinearLeq(const LinearSum& sum);
