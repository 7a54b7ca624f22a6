#include "engine/guards.h"

#include "engine/tasks.h"
#include "machine/installation.h"
#include "support/diagnostics.h"

namespace {

void pushActorFrame(GuardActor* actor, TermWord* savedX) {
  actor->next = {nullptr, savedX, engineState.y, engineState.g};
  ++machine.currentBoard->threadCount;
  engineState.stack->push(Frame::task(Opcode::taskActor, toWord(actor), toWord(engineState.pc)));
}

// The actor of the conditional at the current instruction, with the X registers that its clauses read.
GuardActor* pushConditional() {
  CodeWord* pc = engineState.pc;
  auto* actor = heapNew<AskActor>(machine.currentBoard, machine.currentThread, labelOperand(pc, 1));
  pushActorFrame(actor, qx_saveXRegisters(liveXCount(pc)));
  return actor;
}

// The running thread is the guard's first.
void enterClause(Board* guard) {
  guard->threadCount = 1;
  qx_descendInto(guard);
}

// The frame of the innermost actor that the thread waits for, or null.
Frame* innermostActorFrame() {
  for (Frame* frame = engineState.stack->top - 1; frame >= engineState.stack->base; --frame) {
    if (frame->is(Opcode::taskActor) && !frame->isGuardReentry()) return frame;
  }
  return nullptr;
}

// The guard, or else the board above the outermost of the boards on its way up that has died.
Board* survivorOf(Board* guard) {
  Board* survivor = guard;
  for (Board* board = guard; !board->has(BoardFlag::Installed); board = board->parent()) {
    if (board->isDiscarded()) survivor = board->parent();
  }
  return survivor;
}

// The thread goes back into the guard that it left at a check point. Meanwhile the guard may have failed, and
// then it tries the actor's next clause. (The collector names the board above a guard that has died.)
EngineResult reenterGuard(Board* guard) {
  if (qx_boardPathInstall(survivorOf(guard->resolved())) == InstallResult::Failed) return failOwnDeepGuard();
  if (const Frame* frame = innermostActorFrame(); frame && machine.currentBoard->actor.word() == frame->y) {
    return popAndGo();
  }
  // The dead board's actor has the current board as its parent; the actors above it were inside.
  TaskStack* stack = engineState.stack;
  for (;; stack->unwindFrame(machine.currentThread)) {
    const Frame& top = stack->topFrame();
    if (top.is(Opcode::taskEmptyStack)) return badCode();
    if (top.is(Opcode::taskActor) && !top.isGuardReentry() &&
        fromWord<Actor>(top.y)->parent->resolved() == machine.currentBoard) {
      return tryNextClause(fromWord<GuardActor>(top.y));
    }
  }
}

// Null in malformed code, which includes an actor from before the shallow guard that runs.
GuardActor* currentActor() {
  if (engineState.guard.pc && engineState.stack->size() <= engineState.guardDepth) return nullptr;
  const Frame& top = engineState.stack->topFrame();
  return top.is(Opcode::taskActor) ? fromWord<GuardActor>(top.y) : nullptr;
}

// With the registers as they were when the actor was made.
EngineResult continueClauses(const GuardActor* actor, CodeWord* pc) {
  engineState.y = actor->next.y;
  engineState.g = actor->next.g;
  qx_copyFewTerms(actor->next.x, machine.x, qx_vectorSize(actor->next.x));
  return continueAt(pc);
}

// The variables that the script of a guard on the shallow guard's board waits for, unless the shallow guard
// has made them: nothing else can bind those once it has been given up.
void noteWhatItWaitsFor(const Board* guard) {
  for (const auto& [variable, value] : std::span(guard->script.get(), guard->scriptSize)) {
    for (const TermWord term : {qx_follow(variable), qx_follow(value)}) {
      if (qx_isRef(term) && !machine.shallowGuardMark.precedes(qx_refCell(term)))
        engineState.guardWaits.push_back(term);
    }
  }
}

EngineResult leaveUndecided(Board* guard) {
  guard->body = {followingInstruction(), nullptr, engineState.y, engineState.g};
  if (isInShallowGuard()) {
    noteWhatItWaitsFor(guard);
    if (guard->threadCount > 0) engineState.guardHasThreads = true;
  }
  return tryNextClause(guard->guardActor());
}

// A conditional or a disjunction cannot wait inside a shallow guard, which must end in this engine run. The
// whole guard waits instead, for what its clauses and it itself wait for, and runs again. What waits for
// nothing from outside would wait in vain, and so would a clause for a thread that it has started: that
// thread is given up with the clause's board when the guard fails.
EngineResult waitForShallowGuard() {
  if (engineState.guardWaits.empty() && machine.trail.isAtMark()) {
    if (engineState.guardHasThreads) {
      QX_warning("a conditional in a shallow guard waits for a thread started inside the guard. Failing.");
    } else {
      QX_warning("a conditional in a shallow guard waits for nothing from outside the guard. Failing.");
    }
    return failWithoutReason();
  }
  for (const TermWord variable : engineState.guardWaits) qx_suspendOn(variable);
  return actOnStatus(StatusSuspend, nullptr);
}

EngineResult commitLastAlternative(const WaitActor* actor) {
  return spaceMergeStep(actor->alternatives()[0]) ? returnToCaller() : failPlainly();
}

}  // namespace

EngineResult beginShallowGuard() {
  if (engineState.guard.pc) return rejectInstruction();
  engineState.guard = {engineState.pc, nullptr, engineState.y, engineState.g};
  engineState.guardDepth = engineState.stack->size();
  engineState.guardX.assign(machine.x, machine.x + liveXCount(engineState.pc));
  engineState.forgetGuardWaits();
  machine.openShallowGuard();
  machine.trail.pushMark();
  return nextInstruction();
}

EngineResult endShallowGuard() {
  if (!isInShallowGuard()) return rejectInstruction();
  if (!machine.trail.isAtMark()) return actOnStatus(StatusSuspend, engineState.pc);
  machine.trail.popMark();
  machine.closeShallowGuard();
  engineState.guard = {};
  engineState.forgetGuardWaits();
  return nextInstruction();
}

EngineResult createConditional() {
  // The one before on the shallow guard's board has been decided.
  if (isInShallowGuard()) engineState.forgetGuardWaits();
  pushConditional();
  return nextInstruction();
}

EngineResult createDisjunction() {
  if (isInShallowGuard()) engineState.forgetGuardWaits();
  auto* actor = heapNew<WaitActor>(machine.currentBoard, machine.currentThread);
  if (opcodeAt(engineState.pc) == Opcode::createChoice) {
    actor->set(ActorFlag::Choice);
    qx_addDistributor(actor);
  }
  pushActorFrame(actor, nullptr);
  return nextInstruction();
}

EngineResult noteNextClause() {
  GuardActor* actor = currentActor();
  if (!actor) return rejectInstruction();
  actor->next.pc = opcodeAt(engineState.pc) == Opcode::nextClause ? labelOperand(engineState.pc, 1) : nullptr;
  return nextInstruction();
}

EngineResult beginClause() {
  GuardActor* actor = currentActor();
  if (!actor) return rejectInstruction();
  const bool isAsk = actor->has(ActorFlag::Ask);
  auto* guard = heapNew<Board>(actor, isAsk ? BoardFlag::Ask : BoardFlag::Wait);
  if (isAsk) {
    ++actor->openGuards;
  } else {
    qx_addAlternative(static_cast<WaitActor*>(actor), guard);
  }
  if (opcodeAt(engineState.pc) == Opcode::emptyClause) {
    guard->set(BoardFlag::GuardEnded);
    return leaveUndecided(guard);
  }
  enterClause(guard);
  return nextInstruction();
}

EngineResult endDeepGuard() {
  Board* guard = machine.currentBoard;
  if (!isInOwnDeepGuard() || currentActor() != guard->guardActor()) return rejectInstruction();
  const Opcode opcode = opcodeAt(engineState.pc);
  const bool isEntailed = --guard->threadCount == 0 && machine.trail.isAtMark();
  qx_leaveBoard();
  if (isEntailed && opcode != Opcode::wait) {
    forwardMergedBoard(guard, machine.currentBoard, -1);
    engineState.stack->pop();
    return nextInstruction();
  }
  if (opcode != Opcode::ask) guard->set(BoardFlag::GuardEnded);
  if (opcode == Opcode::waitTop) guard->set(BoardFlag::CommitsWhenEntailed);
  return leaveUndecided(guard);
}

EngineResult tryNextClause(GuardActor* actor) {
  if (actor->next.pc) return continueClauses(actor, std::exchange(actor->next.pc, nullptr));
  if (actor->has(ActorFlag::Ask) && actor->openGuards == 0) {
    engineState.stack->pop();
    actor->discard();
    return continueClauses(actor, static_cast<AskActor*>(actor)->elsePc);
  }
  if (actor->openGuards == 0) return failPlainly();
  if (actor->has(ActorFlag::Wait) && actor->openGuards == 1 && !actor->has(ActorFlag::Choice)) {
    return commitLastAlternative(static_cast<WaitActor*>(actor));
  }
  if (isInShallowGuard()) return waitForShallowGuard();
  return isInOwnDeepGuard() ? actOnStatus(StatusSuspend, nullptr) : EngineBlocked;
}

EngineResult resumeActor() {
  const Frame frame = takeTaskFrame();
  if (frame.isGuardReentry()) return reenterGuard(fromWord<Board>(frame.g));
  engineState.stack->push(frame);
  const auto* actor = fromWord<GuardActor>(frame.y);
  if (actor->has(ActorFlag::Ask) || actor->openGuards > 1) return EngineSuspended;
  // The thread was runnable when its failure was to be delivered, so it finds out here.
  if (actor->has(ActorFlag::Dead) || actor->openGuards == 0) return failPlainly();
  return commitLastAlternative(static_cast<const WaitActor*>(actor));
}
