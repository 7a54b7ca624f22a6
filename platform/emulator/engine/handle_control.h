// The handlers of definitions, threads, exceptions, locks, guards and the debugger, and of what is not code.
#pragma once

#include "engine/debugging.h"
#include "engine/guards.h"
#include "engine/registers.h"
#include "engine/tasks.h"

QX_HANDLER(skip, skip) { return r.next<Op>(); }
QX_HANDLER(branch, branch) { return r.jump(1); }
// outOfLine stores pc, y, g, s and the stack top in engineState before the call and loads them
// again after it, so a slow routine may change any of them.
QX_SLOW_HANDLER(failure, failure, failPlainly)
QX_SLOW_HANDLER(definition, definitionCopy, defineProcedure)
QX_SLOW_HANDLER(thread, thread, forkThread)
QX_SLOW_HANDLER(lockThread, lockThread, acquireLock)

QX_HANDLER(exHandler, exHandler) {
  // Both frames must fit before the first is pushed, because pushFrame does not check the end of
  // the stack.
  if (!r.hasRoomForFrames(2)) [[unlikely]]
    return r.outOfLine(growTaskStack);
  // The code after this instruction is kept for later, with its y and g, while the label in
  // operand 1 is run now. The catch frame goes on top of it, and popEx relies on that order.
  r.pushFrame(Frame::code(r.following<Op>(), r.y, r.g));
  r.pushFrame(Frame::task(Opcode::taskCatch));
  machine.currentThread->set(ThreadFlag::HasCatchFrames);
  return r.jump(1);
}

QX_HANDLER(popEx, popEx) {
  // With any other frame on top, dropping two would remove frames that exHandler did not push, so
  // the instruction is rejected instead.
  if (!r.topFrame().is(Opcode::taskCatch)) [[unlikely]]
    return r.outOfLine(rejectInstruction);
  // Removes the catch frame and the code frame beneath it, so the code that exHandler set aside
  // will not run.
  r.dropFrames(2);
  return r.next<Op>();
}

// While engineState.guard.pc is set, Registers::follow sends branches and tests through
// continueInShallowGuard instead of going straight on.
QX_SLOW_HANDLER(shallowGuard, shallowGuard, beginShallowGuard)
QX_SLOW_HANDLER(shallowThen, shallowThen, endShallowGuard)
QX_SLOW_HANDLER(createCond, createCond, createConditional)
QX_SLOW_HANDLER(createOr, createChoice, createDisjunction)
QX_SLOW_HANDLER(nextClause, lastClause, noteNextClause)
QX_SLOW_HANDLER(clause, emptyClause, beginClause)
QX_SLOW_HANDLER(wait, ask, endDeepGuard)
QX_SLOW_HANDLER(taskActor, taskActor, resumeActor)

QX_SLOW_HANDLER(taskXCont, taskXCont, restoreXRegisters)
QX_SLOW_HANDLER(taskLock, taskLock, releaseLock)
QX_SLOW_HANDLER(taskLPQ, taskLPQ, runPropagationQueue)
QX_SLOW_HANDLER(taskCatch, taskCatch, dropForgottenHandler)
QX_SLOW_HANDLER(taskEmptyStack, taskEmptyStack, endThread)

QX_SLOW_HANDLER(debugEntry, debugEntry, enterDebugFrame)
QX_SLOW_HANDLER(debugExit, debugExit, exitDebugFrame)
QX_SLOW_HANDLER(taskDebugCont, taskDebugCont, dropForgottenDebugFrame)
QX_SLOW_HANDLER(profileProc, profileProc, enterProfile)
QX_SLOW_HANDLER(taskProfileCall, taskProfileCall, leaveProfile)

QX_SLOW_HANDLER(endOfFile, endOfFile, rejectInstruction)
QX_SLOW_HANDLER(endDefinition, endDefinition, rejectInstruction)
QX_SLOW_HANDLER(createVariableG, createVariableG, rejectInstruction)
QX_SLOW_HANDLER(createVariableMoveG, createVariableMoveG, rejectInstruction)
QX_SLOW_HANDLER(putRecordG, putRecordG, rejectInstruction)
QX_SLOW_HANDLER(putListG, putListG, rejectInstruction)
QX_SLOW_HANDLER(putConstantG, putConstantG, rejectInstruction)
QX_SLOW_HANDLER(globalVarname, localVarname, rejectInstruction)
QX_SLOW_HANDLER(test1, testLabel4, rejectInstruction)
QX_SLOW_HANDLER(QXERROR, QXERROR, rejectInstruction)
