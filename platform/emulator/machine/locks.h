// Locks. A local lock goes to its waiting threads in the order of their arrival; a distributed one is the
// distribution layer's business unless its frame is here and nobody else wants it.
#pragma once

#include "terms/entities.h"

// Queues a call that makes the thread wait until it owns the lock, and answers StatusRunPending.
BuiltinStatus qx_lockEnqueue(LockConst* lock, ThreadRecord* thread);

// Takes the oldest entry out of a queue that has one, wakes its thread and answers it.
ThreadRecord* qx_lockQueueReleaseNext(LockConst* lock);

// The oldest waiting thread becomes the owner, or nobody.
void qx_lockHandOver(LockConst* lock);

void qx_lockQueueAppend(LockConst* lock, ThreadRecord* thread, TermWord variable);
void qx_lockQueueRemove(LockConst* lock, ThreadRecord* thread);

// The thread leaves the locked body, or gives up waiting to enter it. False for a proxy, which no thread
// holds.
bool qx_releaseLock(LockConst* lock, ThreadRecord* thread);
