// What the module Value offers to other code.
#pragma once

#include "include/qx_types.h"

// free, future, kinded(Kind) or det(Type); or a variable, when another site has to be asked.
TermWord valueStatus(TermWord term);
