// The propagators of sums of products. Each turns into a linear one as soon as it can.
#pragma once

#include "libfd/linear/nonlinear_sum.h"

// For "the sum, the relation, 0". A disequality does nothing until it is linear.
Propagator* makeProductsPropagator(NonlinearSum sum, RelationAtom relation);

// b = 1 exactly if that holds. It does nothing until it is linear.
Propagator* makeReifiedPropagator(NonlinearSum sum, RelationAtom relation, TermWord b);
