// What the module Value offers to other code.
#pragma once

#include "include/qx_types.h"

// free, future, kinded(Kind) or det(Type); or a variable, when another site has to be asked.
TermWord valueStatus(TermWord term);

// Value.nameVariable, which CompilerSupport offers as well.
BuiltinStatus BInameVariable(TermWord* x, const int* locations);
