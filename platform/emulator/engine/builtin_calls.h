// Calling builtins and C functions, and acting on what they answer.
#pragma once

#include "code/side_records.h"
#include "engine/control.h"

// For a builtin whose arguments are in X0 and up. The caller has supplied terms for the outputs, and those
// are unified with what the builtin writes.
BuiltinStatus qx_bi_wrapper(const BuiltinConst* builtin);
EngineResult callBuiltin(BuiltinConst* builtin, CodeWord* returnTo);

// The rest of callBuiltin, for a builtin of one output that the engine has called itself: it answered
// `status`, and the caller had supplied `supplied` for the output.
EngineResult finishBuiltinCall(BuiltinConst* builtin, BuiltinStatus status, TermWord supplied,
                               CodeWord* returnTo);

// For any answer but StatusProceed.
EngineResult finishCallBI(BuiltinStatus status);
EngineResult finishTestBI(BuiltinStatus status);

// Where a testBI goes on, given its first output.
inline CodeWord* branchOfTestBI(CodeWord* pc) {
  auto* locations = pointerOperand<ArgLocations>(pc, 2);
  const bool holds = locations->outCount > 0 && qx_deref(machine.x[locations->outputs()[0]]) == names::true_;
  return holds ? pc + instructionSize(Opcode::testBI) : labelOperand(pc, 3);
}

EngineResult resumeCFunction();
