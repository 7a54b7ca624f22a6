// The slow paths of calls and method sends. The arguments are in X0 and up, and `returnTo` is null for a tail
// call.
#pragma once

#include "engine/control.h"

// Calls a procedure, a builtin or an object.
EngineResult callTerm(TermWord callee, uint32_t arity, CodeWord* returnTo);
EngineResult resumeCall();

// Each of these rewrites its instruction into a faster one, if it can, and runs that.
EngineResult resolveGenCall();
EngineResult resolveMarshalledFastCall();
EngineResult resolveGenFastCall();

EngineResult raiseInconsistentFastCall();

// These two fill the instruction's cache.
EngineResult sendMessage(CodeWord* returnTo);
EngineResult applyMethod(CodeWord* returnTo);

EngineResult setSelf();

// Where the top frame restores self anyway, a change of self needs no frame, so tail sends run in constant
// space.
inline bool restoresSelf(const Frame& top) { return top.pc == taskMarker(Opcode::taskSetSelf); }

inline TermWord qx_makeMessage(ArityWord arity, TermWord label) {
  return qx_makeRecord(label, arity, machine.x);
}

// [X0 ... X(count-1)]
TermWord argumentList(uint32_t count);

// Copies an argument vector into the X registers and gives it back. Answers its size.
uint32_t loadArguments(TermWord* vector);
