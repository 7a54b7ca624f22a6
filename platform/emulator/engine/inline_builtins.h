// The slow paths of the builtins that have instructions of their own. They use the same routines as the
// builtins of the modules, so both give the same results and errors.
#pragma once

#include "engine/control.h"

// The two operand words in which a selection remembers the last shape that it met.
struct FieldCache {
  ArityWord arity;
  uint32_t index;
};

EngineResult stepByOne();
EngineResult addOrSubtract();
EngineResult compare();
EngineResult selectField();
EngineResult selectOpenField();
EngineResult readAttribute();
EngineResult assignAttribute();
