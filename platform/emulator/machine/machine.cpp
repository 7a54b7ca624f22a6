/*
 * Keeps the state that the engine shares between threads and boards: the current board with the
 * words derived from it, the variables a builtin waits for, and the calls queued for the running
 * thread. Entering a board renews all that depends on it. Named variables either suspend the
 * thread directly or are handed to a queued control call.
 */
#include "machine/machine.h"

#include "machine/distribution_hooks.h"
#include "machine/variable.h"
#include "os/lifecycle.h"
#include "support/config.h"

void MachineState::exit(int status) {
  static bool exiting = false;
  // The flag is set before the hook runs, so an exit from within the hook returns at once.
  if (std::exchange(exiting, true)) return;
  osBeginExit();
  distributionHooks.dpExitHook();
  osExit(status);
}

void MachineState::reset() {
  rootBoard = heapNew<Board>(nullptr, BoardFlag::Root);
  // The climb in qx_boardPathInstall relies on this to stop.
  rootBoard->set(BoardFlag::Installed);
  guardMark = {};
  shallowGuardBoard = nullptr;
  shallowGuardMark = {};
  // This reads the shallow guard's fields, which must therefore be cleared before.
  enterBoard(rootBoard);
  trail.clear();
  readyQueues.init();
  currentThread = nullptr;
  freeTaskStacks = nullptr;
  clearSuspensionVars();
  clearPendingCalls();
  failureException = qx_makeRecord(qx_atomFromString("failure"), {{atoms::debug, names::unit}});
  debugStreamTail = qx_makeVariable();
}

void MachineState::enterBoard(Board* board) {
  currentBoard = board;
  nearestSpace = board->nearestSpaceBoard();
  currentHomeWord = qx_makeFreeVar(board);
  setGuardMark(board == shallowGuardBoard ? shallowGuardMark : HeapMark{});
}

void MachineState::openShallowGuard() {
  shallowGuardBoard = currentBoard;
  shallowGuardMark = HeapMark::now();
  setGuardMark(shallowGuardMark);
}

void MachineState::closeShallowGuard() {
  shallowGuardBoard = nullptr;
  shallowGuardMark = {};
  setGuardMark({});
}

void MachineState::setGuardMark(HeapMark mark) {
  guardMark = mark;
  localVarWord = mark ? 0 : currentHomeWord;
}

bool MachineState::canRaiseHere() {
  // Catch frames count only when the thread's own board is current. In a guard below that board, a
  // failure fails the guard instead.
  const bool mayCatch = currentThread && currentThread->has(ThreadFlag::HasCatchFrames) &&
                        currentThread->board->resolved() == currentBoard;
  if (!onToplevel() && !mayCatch) return true;
  exception = {failureException, names::unit, config.errorDebug, {}};
  return false;
}

void MachineState::flushPendingCalls(ThreadRecord* thread) {
  // Pushed in the order of queuing, so the newest call ends on top and runs first.
  for (size_t index = 0; index < pendingCalls.size(); ++index) thread->stack->push(pendingCalls[index]);
  clearPendingCalls();
}

BuiltinStatus MachineState::suspendOnVarList(ThreadRecord* thread) {
  // The list is taken out first, so an early return leaves no variable named either.
  for (TermWord rest = std::exchange(suspensionVars, atoms::nil); qx_isPair(rest);
       rest = qx_pair(rest)->tail) {
    // Asking for one future may have bound another variable of the list.
    const TermWord variable = qx_follow(qx_pair(rest)->head);
    const BuiltinStatus status =
        qx_isRef(variable) ? qx_varAddSuspension(qx_refCell(variable), thread) : StatusProceed;
    if (status != StatusSuspend) return status;
  }
  return StatusSuspend;
}

BuiltinStatus qx_suspendViaCall() {
  machine.addPendingCall(builtinCache.controlVarHandler, {std::exchange(machine.suspensionVars, atoms::nil)});
  return StatusRunPending;
}

void qx_changeSelf(ObjectRecord* object) {
  if (object == machine.self) return;
  // The task that restores the old self is queued before the calls it is meant for, so it lies
  // below them and runs after them.
  machine.pendingCalls.push(Frame::task(Opcode::taskSetSelf, toWord(machine.self)));
  machine.self = object;
}
