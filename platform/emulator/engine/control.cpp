/*
 * Decides how a thread leaves the running code, or goes on in it, when an instruction yields,
 * suspends, raises or fails. What is to run later is first pushed on the task stack, and the
 * EngineResult then says what comes next. Guards change the outcome: a shallow guard, held in
 * engineState.guard, is abandoned and its Y and G restored, while failure in the thread's own deep
 * guard fails the board and tries the next clause.
 */
#include "engine/control.h"

#include "code/liveness.h"
#include "engine/guards.h"
#include "machine/installation.h"
#include "machine/variable.h"
#include "os/status_word.h"
#include "support/diagnostics.h"

namespace {

EngineResult leaveByRaise() {
  machine.exception.raisePoint = {engineState.pc, nullptr, engineState.y, engineState.g};
  return EngineRaise;
}

EngineResult runPendingCalls();

// The continuation has been pushed, and the status says whether the thread waits after all.
EngineResult afterAskingToWait(BuiltinStatus status) {
  switch (status) {
    case StatusSuspend: return EngineSuspended;
    // There is nothing to wait for after all, so the thread goes on with the continuation just
    // pushed.
    case StatusProceed: return returnToCaller();
    case StatusRaise: return leaveByRaise();
    case StatusRunPending: return runPendingCalls();
    default: QX_error("impossible"); return badCode();
  }
}

EngineResult waitForNamedVariables() {
  return afterAskingToWait(machine.suspendOnVarList(machine.currentThread));
}

EngineResult runPendingCalls() {
  machine.flushPendingCalls(machine.currentThread);
  return machine.suspensionVars == atoms::nil ? returnToCaller() : waitForNamedVariables();
}

}  // namespace

EngineResult failOwnDeepGuard() {
  // Fetched first, because failing the board makes another one current. The loop below relies on a
  // frame of this actor being on the stack.
  GuardActor* actor = machine.currentBoard->guardActor();
  TaskStack* stack = engineState.stack;
  while (!stack->topFrame().isActorFrameOf(actor)) stack->unwindFrame(machine.currentThread);
  qx_failCurrentBoard();
  return tryNextClause(actor);
}

EngineResult refillHeap(size_t bytes) {
  qx_heapRefill(bytes);
  heap.top += static_cast<intptr_t>(bytes);
  return EngineDispatch;
}

EngineResult growTaskStack() {
  engineState.stack->reserve();
  return EngineDispatch;
}

uint32_t liveXCount(CodeWord* pc) {
  const ProcedureEntry* entry = engineState.g->entry;
  // A negative maxX gives no bound, so the code at pc is examined instead. Otherwise the arity
  // counts as well, since arguments may be live at entry: maxX 0 with arity 3 gives max(1, 3) = 3
  // registers.
  if (entry->maxX < 0) return qx_liveXRegisters(pc, nullptr, XRegisterCount);
  return std::min(std::max<uint32_t>(entry->maxX + 1U, entry->arity), XRegisterCount);
}

void pushContinuation(CodeWord* pc) {
  engineState.stack->pushContinuation({pc, qx_saveXRegisters(liveXCount(pc)), engineState.y, engineState.g});
}

Frame takeTaskFrame() {
  // In a task frame, these two slots hold the task's own data and not an environment or a
  // procedure.
  engineState.y = nullptr;
  engineState.g = nullptr;
  return *engineState.stack->top;
}

EngineResult popAndGo() {
  const Frame frame = engineState.stack->pop();
  engineState.y = fromWord<TermWord>(frame.y);
  engineState.g = fromWord<ProcedureConst>(frame.g);
  return continueAt(frame.pc);
}

EngineResult returnToCaller() { return statusWord.any() ? yieldAt(nullptr) : popAndGo(); }

bool isInOwnDeepGuard() {
  const Board* board = machine.currentBoard;
  return board->has(BoardFlag::Ask, BoardFlag::Wait) && board->guardActor()->thread == machine.currentThread;
}

bool isInShallowGuard() { return engineState.guard.pc && machine.currentBoard == machine.shallowGuardBoard; }

EngineResult yieldAt(CodeWord* pc) {
  // An open shallow guard is held in engineState and not in a frame, so the thread runs on. The
  // status bit stays set and asks again later.
  if (engineState.guard.pc) {
    // A builtin that asks to yield sets no bit of its own.
    if (!statusWord.any()) statusWord.set(StatusBit::SliceOver);
    return pc ? continueAt(pc) : popAndGo();
  }
  // Pushed first, so that the guard is re-entered before this code goes on.
  if (pc) pushContinuation(pc);
  // The guard is taken up again from its frames when the thread goes back in.
  if (isInOwnDeepGuard()) engineState.stack->push(Frame::guardReentry(machine.currentBoard));
  return EngineYield;
}

EngineResult continueInShallowGuard() {
  // Reaching the guard's alternative while the guard is still open means that it has failed. The
  // depth tells this from a deeper call that comes upon the same label.
  const bool leavesGuard = isInShallowGuard() && engineState.pc == labelOperand(engineState.guard.pc, 1) &&
                           engineState.stack->size() == engineState.guardDepth;
  return leavesGuard ? failWithoutReason() : EngineDispatch;
}

namespace {

// Ends the shallow guard, with its bindings undone, or also waited for, and answers its continuation.
Continuation closeShallowGuard(bool waitForItsVariables) {
  // Only malformed code leaves a deep guard inside it open.
  while (machine.currentBoard != machine.shallowGuardBoard && !machine.onToplevel()) qx_failCurrentBoard();
  const Continuation guard = std::exchange(engineState.guard, {});
  machine.closeShallowGuard();
  waitForItsVariables ? qx_trailToSuspVarList() : qx_undoTrailToMark();
  engineState.forgetGuardWaits();
  return guard;
}

}  // namespace

CodeWord* abandonShallowGuard(bool waitForItsVariables) {
  const Continuation guard = closeShallowGuard(waitForItsVariables);
  while (engineState.stack->size() > engineState.guardDepth)
    engineState.stack->unwindFrame(machine.currentThread);
  engineState.y = guard.y;
  engineState.g = guard.g;
  return guard.pc;
}

EngineResult actOnStatus(BuiltinStatus status, CodeWord* resume) {
  if (isInShallowGuard()) {
    // The guard instruction, not the one inside it, is what runs again or is recorded as the raise
    // point.
    engineState.pc = resume = abandonShallowGuard(status == StatusSuspend);
    // It runs again as it was entered.
    std::ranges::copy(engineState.guardX, machine.x);
  }
  if (isInOwnDeepGuard()) {
    QX_warning("unifySpecial in pseudo shallow guard not impl. Failing.");
    machine.clearSuspensionVars();
    machine.clearPendingCalls();
    return failOwnDeepGuard();
  }
  if (status != StatusSuspend && status != StatusRunPending) return leaveByRaise();
  // Null means that the top frame already says where to go on.
  if (resume) pushContinuation(resume);
  return status == StatusSuspend ? waitForNamedVariables() : runPendingCalls();
}

EngineResult suspendOnVariable(TermWord variable) {
  if (isInOwnDeepGuard()) return actOnStatus(qx_suspendOn(variable), engineState.pc);
  // The whole instruction runs again later, so it must not have changed anything that it reads.
  pushContinuation(engineState.pc);
  return afterAskingToWait(qx_varAddSuspension(qx_refCell(variable), machine.currentThread));
}

EngineResult raiseFilledIn(AtomArgument name, TermWord arguments) {
  qx_fillInTypeError(name.atom, arguments);
  return raisePending();
}

EngineResult failWithoutReason() {
  machine.clearSuspensionVars();
  if (isInShallowGuard()) return continueAt(labelOperand(abandonShallowGuard(false), 1));
  if (!machine.canRaiseHere()) return leaveByRaise();
  return isInOwnDeepGuard() ? failOwnDeepGuard() : EngineFail;
}

EngineResult failPlainly() {
  return fail([] { return qx_atomFromString("fail"); });
}

EngineResult badCode() {
  if (engineState.guard.pc) abandonShallowGuard(false);
  return EngineBadCode;
}

EngineResult leaveOpenShallowGuard(EngineResult result) {
  QX_error("a shallow guard has been left without its end");
  // Unlike abandonShallowGuard(), this does not unwind the stack to the guard's depth or restore Y
  // and G, since the result is already decided.
  closeShallowGuard(false);
  return result;
}
