// The builtin of the object system that belongs to no module.
#pragma once

#include "include/qx_types.h"

// With an attribute and a variable: repeats the reading of an attribute of self, once the distribution layer
// has finished an operation on its state.
BuiltinStatus BIatRedo(TermWord* x, const int* locations);
