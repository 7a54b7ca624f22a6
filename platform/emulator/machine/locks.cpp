/*
 * Keeps the threads that wait for a lock in a queue and passes the lock on when it is released.
 * Each entry pairs a thread with a variable on which a queued call makes it wait; binding that
 * variable to unit wakes it. A lock that is neither local nor a proxy is released through the
 * distribution hooks.
 */
#include "machine/locks.h"

#include "machine/distribution_hooks.h"
#include "machine/variable.h"

// The end pointer means something only while the queue has entries. Releasing the last one leaves
// it as it was, and the next append then writes the head instead of following it.
void qx_lockQueueAppend(LockConst* lock, ThreadRecord* thread, TermWord variable) {
  auto* entry = freeListNew<LockQueueEntry>(thread, variable, nullptr);
  (lock->queue ? lock->queueEnd->next : lock->queue) = entry;
  lock->queueEnd = entry;
}

BuiltinStatus qx_lockEnqueue(LockConst* lock, ThreadRecord* thread) {
  const TermWord variable = qx_makeVariable(qx_homeBoard(lock));
  qx_lockQueueAppend(lock, thread, variable);
  qx_suspendOn(variable);
  return qx_suspendViaCall();
}

ThreadRecord* qx_lockQueueReleaseNext(LockConst* lock) {
  // Copied, because the entry is freed before its variable is bound and its thread answered.
  const LockQueueEntry entry = *lock->queue;
  freeListDelete(std::exchange(lock->queue, entry.next).get());
  qx_bindVarUntrailed(entry.variable, names::unit);
  return entry.thread;
}

void qx_lockHandOver(LockConst* lock) { lock->owner = lock->queue ? qx_lockQueueReleaseNext(lock) : nullptr; }

void qx_lockQueueRemove(LockConst* lock, ThreadRecord* thread) {
  LockQueueEntry* before = nullptr;
  for (LockQueueEntry* entry = lock->queue; entry; before = std::exchange(entry, entry->next)) {
    if (entry->thread != thread) continue;
    (before ? before->next : lock->queue) = entry->next;
    // When the only entry goes, this makes the end null along with the head.
    if (lock->queueEnd == entry) lock->queueEnd = before;
    return freeListDelete(entry);
  }
}

bool qx_releaseLock(LockConst* lock, ThreadRecord* thread) {
  const TertiaryState state = lock->state();
  if (state == TertiaryState::Proxy) return false;
  if (state == TertiaryState::Local) {
    // A thread that is not the owner is taken to be waiting; if it is not queued either, nothing
    // changes.
    lock->owner == thread ? qx_lockHandOver(lock) : qx_lockQueueRemove(lock, thread);
    return true;
  }
  if (lock->frame->owner == thread) lock->frame->owner = nullptr;
  const auto unlock = state == TertiaryState::Manager ? distributionHooks.unlockLockManagerOutline
                                                      : distributionHooks.unlockLockFrameOutline;
  unlock(lock, thread);
  return true;
}
