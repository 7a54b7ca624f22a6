// Linear sums whose truth is a boolean variable. They narrow nothing but that variable, and become plain sums
// once it is known.
#pragma once

#include "libfd/linear/linear_sum.h"

// b = 1 exactly if "the sum, the relation, 0" holds.
Propagator* makeReifiedPropagator(LinearSum sum, RelationAtom relation, TermWord b);

// For Eq, Neq or Leq.
ProfileNode& reifiedProfileOf(RelationAtom relation);
