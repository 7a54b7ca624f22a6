// Declares the builtins of the module FDP, and brings in what it takes to define one.
#pragma once

#include "constraints/expectation.h"
#include "constraints/fd_module.h"

#define QX_FDP_BUILTIN(name, inputs, outputs, function) \
  BuiltinStatus function(TermWord* x, const int* locations);
#include "libfd/builtins.def"
