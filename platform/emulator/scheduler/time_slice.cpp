#include "scheduler/time_slice.h"

#include <cstdio>

#include "engine/engine.h"
#include "machine/debug_hooks.h"
#include "machine/exception.h"
#include "machine/installation.h"
#include "machine/machine.h"
#include "machine/stability.h"
#include "machine/statistics.h"
#include "os/status_word.h"
#include "support/diagnostics.h"
#include "terms/printer.h"

namespace {

constexpr int SliceTicks = 5;

// For a conditional or a disjunction of the current board that has no clause left. True when the board has to
// fail, since the thread cannot catch the failure.
bool qx_failToThread(const GuardActor* actor) {
  ThreadRecord* thread = actor->thread;
  if (!thread->has(ThreadFlag::HasCatchFrames) && !machine.onToplevel()) return true;
  if (thread->isRunnable()) {
    std::fputs("WEIRD: failure detected twice", stdout);
    std::fflush(stdout);
  } else {
    thread->stack->pushCall(builtinCache.fail);
    qx_wakeThread(thread);
  }
  return false;
}

// One of the actor's guards has failed, and the actor's board is current. True when that has to fail too.
bool reconsider(GuardActor* actor) {
  if (actor->next.pc || qx_isInItsGuards(actor)) return false;
  if (actor->has(ActorFlag::Ask)) {
    if (actor->openGuards > 0) return false;
    Continuation otherwise = actor->next;
    otherwise.pc = static_cast<AskActor*>(actor)->elsePc;
    actor->discard();
    qx_resumeActorThread(actor, otherwise);
    return false;
  }
  if (actor->openGuards == 0) return qx_failToThread(actor);
  const bool isDecided = actor->openGuards == 1 && !actor->has(ActorFlag::Choice);
  return isDecided && !spaceMergeStep(static_cast<WaitActor*>(actor)->alternatives()[0]) &&
         qx_failToThread(actor);
}

void failWithThread(ThreadRecord* thread) {
  failCurrentBoard();
  qx_decSpaceThreadCounts(machine.currentBoard);
  if (!machine.propLocation) qx_endThread(thread);
}

// The boards that count it above the dead one still do.
void dropThreadOfDeadBoard(ThreadRecord* thread, Board* board) {
  if (thread->has(ThreadFlag::CountedInSpaces))
    qx_decSpaceThreadCounts(board->isSpace() ? board->parent() : board);
  qx_endThread(thread);
}

// A thread of the current board, which is not the root, has stopped being runnable.
void checkCurrentBoard() {
  Board* board = machine.currentBoard;
  Board* outer = board->parent();
  board->clear(BoardFlag::WakeUpPending);
  if (board->isSpace()) {
    const WaitActor* failedChoice =
        --board->spaceActor()->runnableCount == 0 ? qx_updateSpaceStatus() : nullptr;
    if (failedChoice && qx_failToThread(failedChoice)) failCurrentBoard();
  } else if (board->has(BoardFlag::Ask, BoardFlag::CommitsWhenEntailed) && board->threadCount == 0 &&
             machine.trail.isAtMark()) {
    qx_leaveBoard();
    spaceMergeStep(board);
  }
  qx_decSpaceThreadCounts(outer);
}

void park(ThreadRecord* thread) {
  if (thread->isWatched()) debugHooks.eventBlocked(thread);
  thread->clear(ThreadFlag::Runnable);
  if (!machine.onToplevel()) checkCurrentBoard();
}

void terminate(ThreadRecord* thread) {
  --machine.currentBoard->threadCount;
  qx_endThread(thread);
  if (!machine.onToplevel()) checkCurrentBoard();
}

// The first field of a record with this label, or 0.
TermWord contentOf(TermWord term, TermWord label) {
  term = term ? qx_deref(term) : 0;
  const bool fits = qx_isProperRecord(term) && qx_record(term)->label == label;
  return fits ? qx_recordField(term, qx_makeSmallInt(1)) : 0;
}

// system(kernel(terminate ...))
bool isTermination(TermWord exception) {
  const TermWord reason = contentOf(contentOf(exception, atoms::system), atoms::kernel);
  return reason && qx_deref(reason) == qx_atomFromString("terminate");
}

bool isFailure(TermWord exception) {
  exception = qx_deref(exception);
  return qx_isRecord(exception) && RecordView(exception).label() == qx_atomFromString("failure");
}

// These answer EngineDispatch when the thread goes on at once.

EngineResult handleUncaught(ThreadRecord* thread, TermWord exception) {
  if (!machine.onToplevel() && isFailure(exception)) return EngineFail;
  if (machine.debugMode && !isTermination(exception)) {
    thread->set(ThreadFlag::Traced, ThreadFlag::Stepping);
    debugHooks.eventException(thread, exception);
    return EngineYield;
  }
  // The handler runs on the thread's empty task stack, so what it lets through is its own failure. Handing
  // that to it again would go round for ever when it fails the same way each time, as a report on a standard
  // error that cannot be written does. The program's last resort has failed, so the machine ends.
  const bool handlerFailed = thread->has(ThreadFlag::RunsErrorHandler);
  if (machine.exceptionHandler && !handlerFailed) {
    thread->set(ThreadFlag::RunsErrorHandler);
    thread->stack->pushCall(machine.exceptionHandler, {exception});
    return EngineDispatch;
  }
  qx_markErrorForEnvironment();
  std::fprintf(stderr, "Exception raise:\n   %s\n", qx_termToCString(exception));
  std::fflush(stderr);
  if (machine.loadingInit || handlerFailed) machine.exit(1);
  return EngineDispatch;
}

EngineResult handleException(ThreadRecord* thread) {
  auto [exception, info, debug, raisePoint] = machine.exception;
  TermWord stack = 0;
  const bool caught =
      thread->stack->unwindToCatch(thread, raisePoint, debug ? &stack : nullptr, machine.debugMode);
  if (debug) exception = qx_attachDebugInfo(info, exception, stack, boardKindList(machine.currentBoard));
  if (!caught) return handleUncaught(thread, exception);
  if (thread->isWatched()) debugHooks.eventUpdate(thread);
  machine.x[0] = exception;
  return EngineDispatch;
}

EngineResult run(ThreadRecord* thread) {
  statusWord.clear(StatusBit::SliceOver);
  machine.sliceTicks = SliceTicks;
  switchProfileRecord(thread->profile);
  machine.self = thread->self;
  EngineResult result = EngineDispatch;
  while (result == EngineDispatch) {
    result = engine();
    if (result == EngineRaise) result = handleException(thread);
  }
  thread->setSelf(std::exchange(machine.self, nullptr));
  thread->setProfile(currentProfileEntry);
  switchProfileRecord(nullptr);
  return result;
}

void runInItsBoard(ThreadRecord* thread) {
  Board* board = thread->board->resolved();
  if (board != machine.currentBoard) {
    const InstallResult installed = qx_boardPathInstall(board);
    if (installed == InstallResult::Failed) return failWithThread(thread);
    if (installed == InstallResult::Dead) return dropThreadOfDeadBoard(thread, board);
  }
  board->clear(BoardFlag::WakeUpPending);
  switch (thread->hasTaskStack() ? run(thread) : EngineTerminated) {
    case EngineYield: return machine.readyQueues.enqueue(thread);
    case EngineSuspended:
    case EngineBlocked: return park(thread);
    case EngineFail: return failWithThread(thread);
    case EngineTerminated: return terminate(thread);
    default: std::fputs("scheduler: An error has occurred.\n", stderr);
  }
}

}  // namespace

void failCurrentBoard() {
  Actor* actor = nullptr;
  do {
    actor = machine.currentBoard->actor;
    qx_failCurrentBoard();
  } while (!actor->has(ActorFlag::Space) && reconsider(static_cast<GuardActor*>(actor)));
  if (!actor->has(ActorFlag::Space)) return;
  actor->set(ActorFlag::Dead);
  ++statistics.spacesFailed;
  qx_setSpaceStatus(static_cast<SpaceActor*>(actor), atoms::failed);
}

void runNextThread() {
  ThreadRecord* thread = machine.readyQueues.pickThread();
  // Whoever resumes a stopped thread queues it again.
  if (thread->has(ThreadFlag::Stopped)) return;
  machine.currentThread = thread;
  runInItsBoard(thread);
  machine.currentThread = nullptr;
}
