// Declares the builtins of the module Schedule.
#pragma once

#include "include/qx_types.h"

#define QX_SCHED_BUILTIN(name, inputs, outputs, function) \
  BuiltinStatus function(TermWord* x, const int* locations);
#include "libfd/scheduling/builtins.def"
