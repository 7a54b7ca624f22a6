// The absolute value of a linear sum S, compared with a term d. Each relation is a pair of linear cases, one
// for S and one for -S, of which both or just one must hold.
#pragma once

#include "libfd/linear/linear_sum.h"

Propagator* makeAbsolutePropagator(LinearSum sum, RelationAtom relation, TermWord d);
