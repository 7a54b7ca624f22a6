// Taking and releasing a distributed lock. Threads and the next site get it in the order in which this site
// has heard of them.
#pragma once

#include "machine/distribution_hooks.h"

// For a thread that does not hold the lock.
LockAnswer lockDistributed(LockConst* lock, ThreadRecord* thread);

// The same for a plain proxy, where the thread always waits.
void lockLockProxy(LockConst* lock, ThreadRecord* thread);

// The thread has held the lock, or gives up waiting for it.
void unlockDistributed(LockConst* lock, ThreadRecord* thread);
