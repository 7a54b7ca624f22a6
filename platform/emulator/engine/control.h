// What all slow paths share: the engine's registers, and the ways in which an instruction can stop short.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "machine/exception.h"
#include "machine/machine.h"
#include "support/config.h"

// Set in `s` while the fields of a new structure are to be written instead of matched.
inline constexpr uint32_t WriteModeBit = 1;

struct EngineState {
  CodeWord* pc;
  TermWord* y;
  ProcedureConst* g;

  // The address of the next field of the structure at hand. It also carries a function's result.
  uint32_t s;

  TaskStack* stack;
  Frame* stackEnd;

  // The get instruction that opened the structure. A match that must wait starts again from there.
  CodeWord* restartPc;

  // The shallowGuard instruction and its surroundings, while a shallow guard runs. They do not nest, and one
  // never outlives an engine run: it tells its own variables by their age, which means nothing once other
  // threads have run or the collector has moved the heap.
  Continuation guard;
  uint32_t guardDepth;
  // The X registers at the shallowGuard instruction, for the guard that runs again once it has waited.
  std::vector<TermWord> guardX;
  // What the undecided clauses of the conditional or disjunction on the guard's own board wait for, from
  // outside the guard. Nothing moves while the engine runs.
  std::vector<TermWord> guardWaits;
  // Whether one of those clauses has a thread of its own that has not ended. It cannot run before the guard
  // must end.
  bool guardHasThreads = false;

  void forgetGuardWaits() {
    guardWaits.clear();
    guardHasThreads = false;
  }
};

inline EngineState engineState;

inline TermWord* registerFile(OperandKind kind) {
  return kind == OperandKind::Y ? engineState.y : kind == OperandKind::G ? engineState.g->g() : machine.x;
}

// The register that an operand of the current instruction names.
inline TermWord& registerAt(int operand) {
  return registerFile(infoAt(engineState.pc).kinds[operand - 1])[registerOperand(engineState.pc, operand)];
}

// Inside a shallow guard, goes on at engineState.pc, or ends the guard there as a failure would when that is
// its else code at its own depth: however the guard's code gets there, the else code runs outside it.
EngineResult continueInShallowGuard();

inline EngineResult continueAt(CodeWord* pc) {
  engineState.pc = pc;
  return engineState.guard.pc ? continueInShallowGuard() : EngineDispatch;
}
inline CodeWord* followingInstruction() { return nextInstruction(engineState.pc); }
inline EngineResult nextInstruction() { return continueAt(followingInstruction()); }
inline EngineResult jumpTo(int operand) { return continueAt(labelOperand(engineState.pc, operand)); }

// These two make room, and the instruction runs again.
EngineResult refillHeap(size_t bytes);
EngineResult growTaskStack();

// How many X registers the code at `pc` of the current procedure may need.
uint32_t liveXCount(CodeWord* pc);

// With the current Y and G registers. The first saves the X registers too.
void pushContinuation(CodeWord* pc);
inline void pushCodeFrame(CodeWord* pc) {
  engineState.stack->push(Frame::code(pc, engineState.y, engineState.g));
}

// The frame that has just been popped, for a task instruction. There is no Y or G register then.
Frame takeTaskFrame();

EngineResult popAndGo();

// The same at a check point.
EngineResult returnToCaller();

// Inside a deep guard that the thread runs itself. A thread cannot end there.
bool isInOwnDeepGuard();
// On the shallow guard's own board, and not in a deep guard inside it.
bool isInShallowGuard();

// Gives up the processor, and goes on at `pc` or else with the next frame. Inside a shallow guard it goes on
// at once, and the thread gives up the processor at its first check point after the guard.
EngineResult yieldAt(CodeWord* pc);

// For StatusSuspend, StatusRunPending and StatusRaise. The thread goes on at `resume`, or else with the next
// frame.
EngineResult actOnStatus(BuiltinStatus status, CodeWord* resume);

// Waits for one unbound variable, when no other has been named, without a list of them.
EngineResult suspendOnVariable(TermWord variable);

// The instruction runs again once one of the terms, or of the variables named so far, is bound.
EngineResult suspendOn(std::same_as<TermWord> auto... terms) {
  if (machine.suspensionVars == atoms::nil && !engineState.guard.pc) {
    const TermWord followed[] = {qx_follow(terms)...};
    if (std::ranges::count_if(followed, qx_isRef) == 1)
      return suspendOnVariable(*std::ranges::find_if(followed, qx_isRef));
  }
  return actOnStatus(qx_suspendOn(terms...), engineState.pc);
}

// Raises the pending exception. The status is that of the function that stored it.
inline EngineResult raisePending(BuiltinStatus /*status*/ = StatusRaise) {
  return actOnStatus(StatusRaise, nullptr);
}
EngineResult raiseFilledIn(AtomArgument name, TermWord arguments);

// Takes the else branch of a shallow guard, or fails the current board. Answers EngineRaise when the failure
// becomes an exception instead.
EngineResult failWithoutReason();

// The reason is only built when it is going to be reported.
template <class MakeReason>
EngineResult fail(MakeReason makeReason) {
  const EngineResult result = failWithoutReason();
  if (result == EngineRaise && config.errorDebug) qx_addExceptionInfo(makeReason());
  return result;
}

// With the reason `fail`.
EngineResult failPlainly();

// Fails the current board, a guard that the thread runs itself, and goes on with the actor's next clause.
EngineResult failOwnDeepGuard();

// After an internal error has been reported.
EngineResult badCode();

// For a run that ends inside a shallow guard, which only malformed code does: reports it and undoes the
// guard, and answers what the run has come to, with the thread's frames as the run has left them.
EngineResult leaveOpenShallowGuard(EngineResult result);

// Ends the shallow guard, with its bindings undone, and answers its instruction.
CodeWord* abandonShallowGuard(bool waitForItsVariables);
