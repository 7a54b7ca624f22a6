/*
 * Moves the state of an entity between its local form and an owner table entry. On the way out,
 * globalizeTertiary makes the entry first, then hands a cell's contents or a lock's holder and
 * queue to a token frame and the pending list. On the way back, localizeIfUnshared copies them
 * into the entity and frees the entry last, because the frame and the list are read through it.
 */
#include "libdp/exporting.h"

#include "libdp/dist_variable.h"
#include "libdp/token_chain.h"
#include "machine/locks.h"

namespace {

TokenFrame& makeManager(OwnerEntry& entry) {
  entry.chain = std::make_unique<ChainInfo>(entry);
  TokenFrame& frame = TokenFrame::attachTo(entry);
  frame.state = FrameValid;
  return frame;
}

// The threads that wait go on waiting for the same variables.
void globalizeLock(LockConst* lock, OwnerEntry& entry) {
  // The exchange leaves the holder recorded in the frame alone, so that the two forms cannot
  // disagree.
  makeManager(entry).owner = std::exchange(lock->owner, nullptr);
  for (const LockQueueEntry* waiter = lock->queue; waiter; waiter = waiter->next) {
    entry.pending.push_back({.kind = OpKind::Lock, .thread = waiter->thread, .waitVar = waiter->variable});
  }
  lock->queue = lock->queueEnd = nullptr;
}

// Every site gets a copy of an object, and all the copies share one cell.
void globalizeState(ObjectRecord* object) {
  // An object that already has a state cell keeps it; a second one would split its state.
  if (object->stateCell()) return;
  object->setState(
      heapNew<CellConst>(machine.rootBoard, object->attributes ? object->attributes : atoms::nil));
  mirrorAllWatchers(object);
}

bool localizeTertiary(OwnerEntry& entry) {
  // Contents can be taken back only from a frame in state FrameValid. Otherwise the entity stays a
  // manager and its entry is kept. An entity without a frame passes.
  if (entry.frame && entry.frame->state != FrameValid) return false;
  if (auto* cell = entry.entityAs<CellConst>()) {
    cell->value = entry.frame->contents;
    cell->frame = nullptr;
  } else if (auto* lock = entry.entityAs<LockConst>()) {
    lock->owner = entry.frame->owner;
    lock->frame = nullptr;
    // Appending in list order keeps the waiters' turns. Operations without a thread have nobody to
    // queue and are passed over.
    for (const PendingOp& op : entry.pending) {
      if (op.thread) qx_lockQueueAppend(lock, op.thread, op.waitVar);
    }
  }
  entry.tertiary()->setLocal(machine.rootBoard);
  return true;
}

}  // namespace

OwnerEntry& globalizeTertiary(Tertiary* entity) {
  OwnerEntry& entry = ownerTable.newEntry(EntryKind::Tertiary, entity->term());
  entity->setDistributed(TertiaryState::Manager, entry.index);
  if (auto* cell = entry.entityAs<CellConst>()) makeManager(entry).contents = std::exchange(cell->value, 0);
  if (auto* lock = entry.entityAs<LockConst>()) globalizeLock(lock, entry);
  if (auto* object = entry.entityAs<ObjectRecord>()) globalizeState(object);
  return entry;
}

void localizeIfUnshared(OwnerEntry& entry) {
  if (!entry.hasAllCredit()) return;
  if (entry.kind == EntryKind::Tertiary && !localizeTertiary(entry)) return;
  if (entry.kind == EntryKind::Variable && !localizeVariable(entry)) return;
  ownerTable.freeEntry(entry);
}
