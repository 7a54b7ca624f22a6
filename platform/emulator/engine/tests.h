// The slow paths of the tests: boxed numbers, and variables. A test waits for a variable unless its
// constraint already rules out the shape that is asked for. The tested register is always the first operand.
#pragma once

#include "engine/control.h"

EngineResult testConstant();
EngineResult testVariableForRecord(TermWord label, ArityWord arity, int elseOperand);
EngineResult matchRareKey();
