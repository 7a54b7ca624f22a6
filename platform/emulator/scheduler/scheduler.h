// The run loop. All threads of the language run on the main thread, one at a time. Between two of them it
// serves the status word: collections, alarms, I/O handlers, signals and poll tasks all run there, at the top
// level.
#pragma once

#include <cstdint>

[[noreturn]] void scheduler();

// The steps of the loop.

void handleStatusFlags();

// One round of the idle wait, of at most `limitMs` if that is not 0.
void waitOnce(int64_t limitMs = 0);

// Until a thread is runnable.
void waitForWork();

// Looks for due alarms, ready descriptors, due poll tasks and a full heap.
void tickAccounting();

// For finding missing roots: collects between all time slices, and makes the old heap unreadable.
void setCollectorStress(bool on);
