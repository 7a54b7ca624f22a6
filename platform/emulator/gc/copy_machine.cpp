// Copying boards, actors, threads, propagators and variable objects.

#include "code/liveness.h"
#include "gc/copier.h"
#include "machine/future.h"
#include "machine/stability.h"
#include "support/config.h"

namespace {

// The copy is entered in the original before it is scanned, so a second reference, or a cycle
// through the actor, gets the same copy. Liveness is not checked here.
Actor* copyActor(Actor* original) {
  if (!original) return nullptr;
  if (!original->copy) {
    Actor* copy =
        original->has(ActorFlag::Space) ? static_cast<Actor*>(shallowCopy(static_cast<SpaceActor*>(original)))
        : original->has(ActorFlag::Ask) ? static_cast<Actor*>(shallowCopy(static_cast<AskActor*>(original)))
                                        : shallowCopy(static_cast<WaitActor*>(original));
    copier.mark(original->copy, toWord(copy));
    copier.queue(copy, WorkKind::Actor);
  }
  return original->copy;
}

WaitActor* copyDistributor(WaitActor* choice) {
  const bool survives = qx_boardAlive(choice) && isAlive(choice->parent->resolved());
  return survives ? static_cast<WaitActor*>(copyActor(choice)) : nullptr;
}

// The survivors, in their order.
template <class T>
void copyList(Low<ListNode<T>>& list, T* (*copyItem)(T*)) {
  Low<ListNode<T>>* end = &list;
  // The list is detached and rebuilt from new nodes, so the old nodes stay unchanged. With A, a
  // dead B and C, `end` moves from the head to A's link and C is hung there; if none survive, the
  // list stays null.
  for (ListNode<T>* node = std::exchange(list, nullptr); node; node = node->next) {
    if (T* item = copyItem(node->item)) {
      *end = heapNew<ListNode<T>>(item, nullptr);
      end = &(*end)->next;
    }
  }
}

void scanContinuation(Continuation& continuation) {
  continuation.x = qx_gcTermVector(continuation.x);
  continuation.y = qx_gcTermVector(continuation.y);
  continuation.g = qx_gcConst(continuation.g);
}

void scanSpaceActor(SpaceActor* actor) {
  actor->board = qx_gcBoard(actor->board);
  if (copier.collecting || !actor->has(ActorFlag::Ground)) qx_gcTerm(&actor->rootVariable);
  qx_gcTerm(&actor->status);
  actor->externalSuspensions = qx_gcSuspensionList(actor->externalSuspensions);
  copyList(actor->distributors, copyDistributor);
  copyList(actor->nonMonotonic, qx_gcPropagator);
}

void scanWaitActor(WaitActor* actor) {
  auto* slots = heapNewArray<Low<Board>>(actor->openGuards);
  std::ranges::transform(actor->alternatives(), slots, qx_gcBoard);
  actor->slots = slots;
  actor->slotCount = actor->openGuards;
  copyList(actor->distributors, copyDistributor);
}

DebugFrame* copyDebugFrame(const DebugFrame* original) {
  DebugFrame* copy = shallowCopy(original);
  markCodeAt(copy->pc);
  copy->y = qx_gcTermVector(copy->y);
  copy->g = qx_gcConst(copy->g);
  copy->arguments = qx_gcTermVector(copy->arguments);
  qx_gcTerm(&copy->data);
  return copy;
}

template <class T>
void copyWord(uint32_t& word, T* (*copy)(T*)) {
  word = toWord(copy(fromWord<T>(word)));
}

// Must run before the vector is copied, because copying puts the copy's address with
// VectorForwardedBit in place of the size. The frame below the saved registers will use them, so
// its pc tells which are live.
void clearDeadRegisters(TermWord* saved, const Frame& user) {
  const uint32_t count = qx_vectorSize(saved);
  if ((count & VectorForwardedBit) == 0 && user.isCode()) qx_liveXRegisters(user.pc, saved, count);
}

Board* reentryBoard(Board* guard);

// The frame is already the copy, but its words still lead to old objects. The opcode at pc decides
// what y and g hold, so a new task opcode needs a case here unless it has a constant in g and a
// term vector in y, like ordinary code.
void scanFrame(Frame* frame) {
  switch (opcodeAt(frame->pc)) {
    case Opcode::taskEmptyStack:
    case Opcode::taskCatch:
    case Opcode::taskProfileCall: return;
    case Opcode::taskXCont:
      clearDeadRegisters(fromWord<TermWord>(frame->y), frame[-1]);
      return copyWord(frame->y, qx_gcTermVector);
    case Opcode::taskLock:
    case Opcode::taskSetSelf: return copyWord(frame->y, qx_gcConstEntry);
    case Opcode::taskLPQ: return copyWord(frame->y, qx_gcBoard);
    case Opcode::taskActor:
      // A guard that has died while its thread was away is left from the board above it.
      if (frame->isGuardReentry()) return copyWord(frame->g, reentryBoard);
      return copyWord(frame->y, copyActor);
    case Opcode::taskDebugCont: frame->y = toWord(copyDebugFrame(fromWord<DebugFrame>(frame->y))); return;
    case Opcode::taskCallCont: qx_gcTerm(&frame->y); [[fallthrough]];
    case Opcode::taskCFunCont: return copyWord(frame->g, qx_gcTermVector);
    default:
      markCodeAt(frame->pc);
      copyWord(frame->g, qx_gcConstEntry);
      return copyWord(frame->y, qx_gcTermVector);
  }
}

// A stack shrinks to about the mean of the words that it uses and those that it has.
TaskStack* copyTaskStack(const TaskStack* original) {
  const uint32_t used = original->size();
  const uint32_t usedWords = used * Frame::Words;
  // With 300 words used of 1000 this gives min(600, 650) = 600, and with 300 of 400 min(600, 350)
  // = 350. Neither bound is below the used words, so the frames fit; an empty stack gets
  // stackMinWords.
  const uint32_t fitting = std::min(2 * usedWords, (usedWords + original->words + 1) / 2);
  TaskStack* copy = TaskStack::make(std::max<uint32_t>(fitting, config.stackMinWords));
  for (uint32_t index = 0; index < used; ++index) {
    copy->base[index] = original->base[index];
    scanFrame(&copy->base[index]);
  }
  copy->top = copy->base + used;
  return copy;
}

// The walk goes on to the root, since a discarded board higher up kills what lies below it too.
// With root, A, B and C nested and only B discarded, C gives A; if A is discarded as well, C gives
// root.
Board* nearestAliveBoard(Board* board) {
  Board* alive = board;
  for (; !board->isRoot(); board = board->parent()) {
    if (board->isDiscarded()) alive = board->parent();
  }
  return alive;
}

Board* reentryBoard(Board* guard) { return qx_gcBoard(nearestAliveBoard(guard->resolved())); }

// The shallow copy comes first, because the mark overwrites the board of the original. The copy
// keeps the old board, which scanThread needs.
ThreadRecord* forward(ThreadRecord* original) {
  ThreadRecord* copy = shallowCopy(original);
  copier.mark(original->board, toWord(copy) | ForwardedBit);
  return copy;
}

void dropTaskStack(ThreadRecord* thread) {
  thread->clear(ThreadFlag::HasTaskStack);
  thread->stack = nullptr;
  thread->self = nullptr;
}

VarObject* copyByKind(VarObject* original) {
  switch (original->kind) {
    case VarKindExt: return ExtVar::from(original)->copyForGc();
    case VarKindSimple: return shallowCopy(original);
    case VarKindFuture: return shallowCopy(static_cast<Future*>(original));
    default: return varKindOps(original->kind).copy(original);
  }
}

// Decides which copies are queued for scanVariable, whose default case calls gcRecurse without a
// test, so a kind without that function must answer false here.
bool holdsTerms(const VarObject* variable) {
  return variable->isConstrained() ? varKindOps(variable->kind).gcRecurse != nullptr
                                   : variable->kind != VarKindSimple;
}

}  // namespace

// A board with a copy counts as alive without a look further up, since qx_gcBoard copies only
// boards that pass this test.
bool isAlive(const Board* board) {
  for (; !board->copy && !board->has(BoardFlag::Root, BoardFlag::OutsideClone); board = board->parent()) {
    if (board->isDiscarded()) return false;
  }
  return true;
}

// Null means that the board is dead, and callers drop or move what belongs to it. The mark makes
// later calls return the same copy, whose fields lead to old objects until scanBoard has run.
Board* qx_gcBoard(Board* board) {
  if (!board) return nullptr;
  board = board->resolved();
  if (board->copy) return board->copy;
  if (copier.shares(board)) return board;
  if (!isAlive(board)) return nullptr;
  Board* copy = shallowCopy(board);
  copier.mark(board->copy, toWord(copy));
  copier.queue(copy, WorkKind::Board);
  return copy;
}

void scanBoard(Board* board) {
  board->actor = copyActor(board->actor);
  scanContinuation(board->body);
  if (board->script) {
    // The pairs are copied as one flat run of terms: a scriptSize of 3 gives 6.
    auto* terms = collectTermVector(&board->script->first, size_t{2} * board->scriptSize);
    board->script = reinterpret_cast<TermPair*>(terms);
  }
  board->scriptToken = qx_gcThread(board->scriptToken);
  if (board->propagationQueue) {
    board->propagationQueue = shallowCopy(board->propagationQueue.get());
    copyQueue(*board->propagationQueue, qx_gcPropagator);
  }
}

void scanActor(Actor* actor) {
  actor->parent = qx_gcBoard(actor->parent);
  if (actor->has(ActorFlag::Space)) return scanSpaceActor(static_cast<SpaceActor*>(actor));
  auto* guardActor = static_cast<GuardActor*>(actor);
  guardActor->thread = qx_gcThread(guardActor->thread);
  scanContinuation(guardActor->next);
  if (actor->has(ActorFlag::Wait)) scanWaitActor(static_cast<WaitActor*>(actor));
}

ThreadRecord* qx_gcCopyOf(const ThreadRecord* thread) {
  return forwardedTo<ThreadRecord>(thread->board.word());
}

ThreadRecord* qx_gcThread(ThreadRecord* thread) {
  if (!thread || thread->isDead()) return nullptr;
  // Asked before the board is read, since the mark of a copied thread stands in that word. The
  // copy may be a dead substitute, which counts as no survivor.
  if (ThreadRecord* copy = qx_gcCopyOf(thread)) return copy->isDead() ? nullptr : copy;
  const Board* board = thread->board->resolved();
  if (copier.shares(board)) return thread;
  // A runnable thread is copied even if its board is dead; scanThread then moves it to a board
  // that is alive.
  if (!thread->isRunnable() && !isAlive(board)) return nullptr;
  ThreadRecord* copy = forward(thread);
  copier.queue(copy, WorkKind::Thread);
  return copy;
}

// Gives a record even for a dead thread, which must not be null. An existing copy is looked up
// first, as qx_gcThread answers null for a substitute and a second one would be made. Substitutes
// are not queued, so scanThread does not see them.
ThreadRecord* qx_gcThreadOrSubstitute(ThreadRecord* thread) {
  if (ThreadRecord* copy = qx_gcCopyOf(thread)) return copy;
  if (ThreadRecord* copy = qx_gcThread(thread)) return copy;
  if (!copier.collecting) return thread;
  ThreadRecord* substitute = forward(thread);
  substitute->set(ThreadFlag::Dead);
  substitute->board = machine.rootBoard;
  dropTaskStack(substitute);
  return substitute;
}

void scanThread(ThreadRecord* thread) {
  Board* board = thread->board->resolved();
  thread->board = qx_gcBoard(board);
  if (!thread->board) {
    // The spaces above still count it as runnable, so it goes on as a token in a board that is alive.
    thread->board = qx_gcBoard(nearestAliveBoard(board));
    ++thread->board->threadCount;
    dropTaskStack(thread);
  } else if (thread->hasTaskStack()) {
    thread->stack = copyTaskStack(thread->stack);
    thread->self = qx_gcConst(thread->self);
  }
}

PropagatorRecord* qx_gcCopyOf(const PropagatorRecord* record) {
  return forwardedTo<PropagatorRecord>(record->flags);
}

PropagatorRecord* qx_gcPropagator(PropagatorRecord* record) {
  if (!record) return nullptr;
  // Must precede the other tests, as the mark of a copied record has replaced its flags.
  if (PropagatorRecord* copy = qx_gcCopyOf(record)) return copy;
  if (record->isDead() || !record->board) return nullptr;
  const Board* board = record->board->resolved();
  if (copier.shares(board)) return record;
  if (!isAlive(board)) return nullptr;
  PropagatorRecord* copy = shallowCopy(record);
  copier.mark(record->flags, toWord(copy) | ForwardedBit);
  copier.queue(copy, WorkKind::Propagator);
  return copy;
}

// The record is copied when it is found, but its propagator only here, with the size that the
// object itself reports.
void scanPropagator(PropagatorRecord* record) {
  record->board = qx_gcBoard(record->board);
  record->propagator = shallowCopy(record->propagator.get(), record->propagator->sizeOf());
  record->propagator->updateHeapRefs(copier.collecting);
}

// Each survivor goes on the front, so the order is reversed: A, B, C becomes C, B, A. Dead entries
// are dropped.
SuspensionList* qx_gcSuspensionList(const SuspensionList* list) {
  SuspensionList* copy = nullptr;
  for (; list; list = list->next) {
    if (list->entry.isThread()) {
      if (ThreadRecord* thread = qx_gcThread(list->entry.thread()))
        copy = heapNew<SuspensionList>(thread, copy);
    } else {
      // Most entries name a propagator that the list of another variable has copied already.
      PropagatorRecord* original = list->entry.propagator();
      PropagatorRecord* record = qx_gcCopyOf(original);
      if (!record) record = qx_gcPropagator(original);
      if (record) copy = heapNew<SuspensionList>(record, copy);
    }
  }
  return copy;
}

TermWord* qx_gcCellOfCopy(const VarObject* variable) {
  return forwardedTo<TermWord>(variable->suspensions.word());
}

// Leaves no mark, because the mark is the address of the new cell, which copyVariableInto sets
// afterwards. Callers must check qx_gcCellOfCopy first, or the variable is copied twice.
VarObject* qx_gcVarObject(VarObject* variable) {
  Board* home = qx_gcBoard(variable->home());
  if (!home) return nullptr;
  VarObject* copy = copyByKind(variable);
  copy->setHome(home);
  copy->suspensions = qx_gcSuspensionList(variable->suspensions);
  if (holdsTerms(copy)) copier.queue(copy, WorkKind::Variable);
  return copy;
}

void scanVariable(VarObject* variable) {
  switch (variable->kind) {
    case VarKindExt: return ExtVar::from(variable)->gcRecurse();
    case VarKindFuture: return qx_gcTerm(&static_cast<Future*>(variable)->request);
    default: return varKindOps(variable->kind).gcRecurse(variable);
  }
}
