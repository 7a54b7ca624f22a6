/*
 * Carries out the slow instructions that create procedures and threads and take locks, and the
 * tasks that a thread finds on its stack, such as releasing a lock or running propagators.
 * Instructions read their operands at engineState.pc and answer where to go on. Tasks get their
 * data from their frame and then return to what lies beneath. The two kinds meet on the stack:
 * acquireLock pushes the frame that releaseLock later uses. Instructions that must not be run end
 * in rejectInstruction.
 */
#include "engine/tasks.h"

#include "code/clone_code.h"
#include "code/side_records.h"
#include "engine/calls.h"
#include "machine/distribution_hooks.h"
#include "machine/locks.h"
#include "machine/propagation.h"
#include "machine/statistics.h"
#include "os/status_word.h"
#include "support/characters.h"
#include "support/diagnostics.h"
#include "terms/list.h"

namespace {

TermWord capturedValue(const GRegisterList::Entry& source) {
  using Kind = GRegisterList::Kind;
  return registerFile(source.kind == Kind::X   ? OperandKind::XRead
                      : source.kind == Kind::Y ? OperandKind::Y
                                               : OperandKind::G)[source.index];
}

ProcedureEntry* privateCopyOf(const ProcedureEntry& entry, TermWord replaced) {
  ProcedureEntry* copy = copyProcedureEntry(entry, entry.arityWord);
  // The copy gets code of its own, with the replaced term handed to the cloning, so other closures
  // of the shared entry are not affected.
  copy->code = cloneCode(entry.code, replaced);
  copy->gCount = entry.gCount;
  return copy;
}

// AlreadyOwned is kept apart from Owned because entering again must not push a second release.
enum class LockState { AlreadyOwned, Owned, Waiting, Refused };

LockState requestLocalLock(LockConst* lock, ThreadRecord* thread) {
  // Must come before the test for an owner. Otherwise a thread that enters its own lock again
  // would queue behind itself and wait forever.
  if (lock->owner == thread) return LockState::AlreadyOwned;
  if (lock->owner) {
    qx_lockEnqueue(lock, thread);
    return LockState::Waiting;
  }
  lock->owner = thread;
  return LockState::Owned;
}

LockState requestDistributedLock(LockConst* lock, ThreadRecord* thread) {
  // A proxy is handled before lock->frame is read. The request is sent and the thread waits for
  // the answer.
  if (lock->state() == TertiaryState::Proxy) {
    distributionHooks.lockLockProxy(lock, thread);
    return LockState::Waiting;
  }
  TokenFrameRecord* frame = lock->frame;
  if (frame->owner == thread) return LockState::AlreadyOwned;
  // A free lock whose frame is valid can be taken at once. Any other state needs a request through
  // the distribution hooks.
  if (!frame->owner && frame->state == FrameValid) {
    frame->owner = thread;
    return LockState::Owned;
  }
  const auto request = lock->state() == TertiaryState::Manager ? distributionHooks.lockLockManagerOutline
                                                               : distributionHooks.lockLockFrameOutline;
  const LockAnswer answer = request(lock, thread);
  return answer == LockAnswer::Owned  ? LockState::Owned
         : answer == LockAnswer::Wait ? LockState::Waiting
                                      : LockState::Refused;
}

EngineResult failPropagator(PropagatorRecord* record) {
  if (machine.canRaiseHere()) {
    qx_settlePropagator(record, PropFailed);
    return EngineFail;
  }
  if (config.errorDebug) qx_addExceptionInfo(qx_propagatorFailureReason(record->propagator));
  if (machine.propLocation) {
    record->clear(PropagatorFlag::Scheduled, PropagatorFlag::Unified);
    record->set(PropagatorFlag::FailedAndKept);
  } else {
    qx_settlePropagator(record, PropFailed);
  }
  // This thread is about to be unwound, so the other propagators need a new one.
  Board* board = machine.currentBoard;
  // The failed propagator has already been taken from the queue, so an empty queue means that no
  // other is waiting.
  if (board->propagationQueue->empty()) {
    qx_disposePropagationQueue(board);
  } else {
    qx_newPropagationThread(board);
  }
  return raisePending();
}

}  // namespace

EngineResult defineProcedure() {
  CodeWord* pc = engineState.pc;
  auto* entry = pointerOperand<ProcedureEntry>(pc, 3);
  const auto captured = pointerOperand<GRegisterList>(pc, 5)->entries();
  // The first execution fills in the entry. The body of the procedure starts right after this
  // instruction, and later executions find the code already set.
  if (!entry->code) {
    entry->code = pc + DefinitionSize;
    entry->gCount = captured.size();
  }
  // Must follow the step above, since the copy takes over its code and count. Register 1 is also
  // read here before the new procedure overwrites it.
  if (opcodeAt(pc) == Opcode::definitionCopy) entry = privateCopyOf(*entry, registerAt(1));
  ++entry->closures;

  ProcedureConst* procedure = ProcedureConst::make(entry, machine.currentBoard);
  // Slots beyond the captured values are set to 0. With a count of 4 and 3 captured values, slot 3
  // becomes 0.
  for (uint32_t index = 0; index < entry->gCount; ++index) {
    procedure->g()[index] = index < captured.size() ? capturedValue(captured[index]) : 0;
  }
  // The cache operand may be null, and then there is nothing to bind.
  if (auto* cache = pointerOperand<CallCache>(pc, 4)) cache->bind(procedure);
  machine.x[registerOperand(pc, 1)] = procedure->term();
  // Label 2 leads past the body, which lies between this instruction and the code that goes on.
  return jumpTo(2);
}

EngineResult forkThread() {
  // Middle is the ceiling for a new thread. A parent above it gets a Middle child, and one at or
  // below it passes on its own priority.
  const Priority priority = std::min(machine.currentThread->priority(), Priority::Middle);
  ThreadRecord* thread = qx_newRunnableThread(machine.currentBoard, priority);
  thread->setSelf(machine.self);
  thread->setProfile(currentProfileEntry);
  // The new thread runs the code after this instruction on its own copy of the environment. Each
  // thread frees its environment itself, so sharing one would free it twice. The closure in g is
  // shared.
  thread->stack->push(
      Frame::code(followingInstruction(), qx_makeVector(qx_vectorElements(engineState.y)), engineState.g));
  // The current thread skips the new thread's code and goes on at label 1.
  return jumpTo(1);
}

EngineResult acquireLock() {
  const TermWord term = qx_follow(registerAt(2));
  // Still a reference after following means an unbound variable, so the thread waits until it is
  // known whether this is a lock.
  if (qx_isRef(term)) return suspendOn(term);
  auto* lock = qx_as<LockConst>(term);
  if (!lock) {
    raiseTypeError(0, "Lock");
    return raiseFilledIn(atoms::lock, qx_makeList({term}));
  }
  if (!qx_isLocal(lock)) return raisePending(raiseGlobalState(atoms::lock));

  ThreadRecord* thread = machine.currentThread;
  const LockState state =
      lock->hasBoard() ? requestLocalLock(lock, thread) : requestDistributedLock(lock, thread);
  // Where to go on after the locked body. It is pushed first, so that it lies beneath the lock
  // frame and runs after the release.
  pushCodeFrame(labelOperand(engineState.pc, 1));
  if (state == LockState::Owned || state == LockState::Waiting) {
    // A waiting thread gets the frame too, as it will hold the lock when it goes on. With
    // AlreadyOwned none is pushed: a thread that enters twice has one lock frame, so leaving the
    // inner body keeps the lock.
    engineState.stack->push(Frame::task(Opcode::taskLock, toWord(lock)));
  }
  const bool mayEnter = state == LockState::Owned || state == LockState::AlreadyOwned;
  // A thread that must stop is told to go on after this instruction, so it does not ask for the
  // lock a second time.
  return mayEnter ? nextInstruction() : actOnStatus(StatusRunPending, followingInstruction());
}

EngineResult releaseLock() {
  // The y slot of the frame carries the lock, as acquireLock stored it there, and not an
  // environment.
  auto* lock = fromWord<LockConst>(takeTaskFrame().y);
  return qx_releaseLock(lock, machine.currentThread) ? popAndGo()
                                                     : raisePending(raiseGlobalState(atoms::lock));
}

EngineResult restoreXRegisters() {
  // Here the y slot holds the saved arguments, which go back into the X registers before the frame
  // beneath runs.
  loadArguments(fromWord<TermWord>(takeTaskFrame().y));
  return popAndGo();
}

EngineResult runPropagationQueue() {
  const Frame frame = takeTaskFrame();
  RingQueue<PropagatorRecord>* queue = machine.currentBoard->propagationQueue;
  // The queue may be gone by the time its frame is reached, for example after failPropagator has
  // disposed of it.
  if (!queue) return returnToCaller();
  const DetailedTime timed(statistics.propagationTime);
  while (!queue->empty()) {
    PropagatorRecord* record = queue->take();
    // A propagator can die while it is queued, and such a record must not be run.
    if (record->isDead()) continue;
    const PropagateResult result = qx_runPropagator(record);
    if (result == PropFailed) return failPropagator(record);
    qx_settlePropagator(record, result);
    // The thread yields only between two propagators, and only when work is left. Its frame is
    // pushed again so that it later resumes with the rest of the queue.
    if (statusWord.any() && !queue->empty()) {
      engineState.stack->push(frame);
      return EngineYield;
    }
  }
  qx_disposePropagationQueue(machine.currentBoard);
  return returnToCaller();
}

EngineResult dropForgottenHandler() {
  // popEx drops the catch frame without running it, so coming here means that a body ended without
  // its popEx.
  QX_error("impossible");
  engineState.stack->pop();
  return popAndGo();
}

EngineResult endThread() {
  engineState.stack->pushEmptyFrame();
  // A thread may end inside a shallow guard, once it has been undone, but not inside a deep guard of its own.
  const EngineResult result =
      engineState.guard.pc ? leaveOpenShallowGuard(EngineTerminated) : EngineTerminated;
  // Tested last, because leaving the shallow guard above must happen before the test for a deep
  // guard.
  return isInOwnDeepGuard() ? rejectInstruction() : result;
}

EngineResult rejectInstruction() {
  // popEx and endThread also end here, so the opcode reported can be an ordinary one whose
  // conditions did not hold.
  const Opcode opcode = opcodeAt(engineState.pc);
  std::string name = instructionInfo(opcode).name;
  std::ranges::transform(name, name.begin(), toUpperChar);
  // These two mark the end of code, so reaching one means that execution ran past the last real
  // instruction.
  if (opcode == Opcode::endOfFile || opcode == Opcode::endDefinition) {
    QX_error("Emulate: %s instruction executed", name.c_str());
  } else if (opcode == Opcode::globalVarname || opcode == Opcode::localVarname) {
    QX_error("under threaded code this must be different from %s,",
             opcode == Opcode::globalVarname ? "LOCALVARNAME" : "GLOBALVARNAME");
    QX_error("otherwise CodeArea::adressToOpcode will not work.");
  } else {
    QX_error("%s: impossible instruction", name.c_str());
  }
  return badCode();
}
