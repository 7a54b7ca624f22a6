#include "libdp/lock_protocol.h"

#include "libdp/token_frame.h"
#include "libdp/watchers.h"

LockAnswer lockDistributed(LockConst* lock, ThreadRecord* thread) {
  if (callOperationHandler(lock, {OpKind::Lock})) return LockAnswer::Refused;
  if (lock->frame->state == FrameValid && !lock->frame->owner) {
    lock->frame->owner = thread;
    return LockAnswer::Owned;
  }
  lockLockProxy(lock, thread);
  return LockAnswer::Wait;
}

void lockLockProxy(LockConst* lock, ThreadRecord* /*thread*/) {
  TableEntry& entry = TableEntry::of(lock);
  TokenFrame::attachTo(entry).requestToken();
  appendWaitingOp(entry.pending, {OpKind::Lock});
  queueDeferredEvent(lock);
}

void unlockDistributed(LockConst* lock, ThreadRecord* thread) {
  TableEntry& entry = TableEntry::of(lock);
  // A lock that is here and free has just been released, by a thread that was not waiting.
  if (entry.frame->owner || !entry.frame->holdsToken()) {
    entry.pending.remove_if([=](const PendingOp& op) { return op.thread == thread; });
  }
  entry.frame->serve();
}
