// Linear sums that remove every value which is part of no solution. An equality can take time exponential in
// the number of terms, so they are meant for short sums.
#pragma once

#include "libfd/linear/linear_sum.h"

// For "the sum, the relation, 0". Sums that were posted with coefficients are profiled apart from the others.
Propagator* makeDomainPropagator(LinearSum sum, RelationAtom relation, bool isWeighted);
