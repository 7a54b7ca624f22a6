#include "engine/guards.h"

#include "engine/tasks.h"
#include "machine/installation.h"

namespace {

EngineResult openActor(GuardActor* actor, TermWord* savedX) {
  actor->next = {nullptr, savedX, engineState.y, engineState.g};
  ++machine.currentBoard->threadCount;
  engineState.stack->push(Frame::task(Opcode::taskActor, toWord(actor), toWord(engineState.pc)));
  return nextInstruction();
}

// Null in malformed code.
GuardActor* currentActor() {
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

EngineResult leaveUndecided(Board* guard) {
  guard->body = {followingInstruction(), nullptr, engineState.y, engineState.g};
  return tryNextClause(guard->guardActor());
}

EngineResult commitLastAlternative(const WaitActor* actor) {
  return spaceMergeStep(actor->alternatives()[0]) ? returnToCaller() : failPlainly();
}

}  // namespace

EngineResult beginShallowGuard() {
  if (engineState.guard.pc) return rejectInstruction();
  engineState.guard = {engineState.pc, nullptr, engineState.y, engineState.g};
  engineState.guardDepth = engineState.stack->size();
  machine.setGuardMark(HeapMark::now());
  machine.trail.pushMark();
  return nextInstruction();
}

EngineResult endShallowGuard() {
  if (!engineState.guard.pc) return rejectInstruction();
  if (!machine.trail.isAtMark()) return actOnStatus(StatusSuspend, engineState.pc);
  machine.trail.popMark();
  machine.setGuardMark({});
  engineState.guard = {};
  return nextInstruction();
}

EngineResult createConditional() {
  CodeWord* pc = engineState.pc;
  auto* actor = heapNew<AskActor>(machine.currentBoard, machine.currentThread, labelOperand(pc, 1));
  return openActor(actor, qx_saveXRegisters(liveXCount(pc)));
}

EngineResult createDisjunction() {
  auto* actor = heapNew<WaitActor>(machine.currentBoard, machine.currentThread);
  if (opcodeAt(engineState.pc) == Opcode::createChoice) {
    actor->set(ActorFlag::Choice);
    qx_addDistributor(actor);
  }
  return openActor(actor, nullptr);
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
  // The running thread is the guard's first.
  guard->threadCount = 1;
  qx_descendInto(guard);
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
  return isInGuard() ? actOnStatus(StatusSuspend, nullptr) : EngineBlocked;
}

EngineResult resumeActor() {
  const Frame frame = takeTaskFrame();
  engineState.stack->push(frame);
  const auto* actor = fromWord<GuardActor>(frame.y);
  if (actor->has(ActorFlag::Ask) || actor->openGuards > 1) return EngineSuspended;
  // The thread was runnable when its failure was to be delivered, so it finds out here.
  if (actor->has(ActorFlag::Dead) || actor->openGuards == 0) return failPlainly();
  return commitLastAlternative(static_cast<const WaitActor*>(actor));
}
