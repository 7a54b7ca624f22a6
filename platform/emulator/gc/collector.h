// The copying collector. It runs between threads, at the top level, and afterwards nothing of the old heap
// exists. Space cloning runs the same routines inside the live heap.
#pragma once

#include <cstddef>
#include <vector>

#include "include/qx_types.h"

// Asks for a collection when the heap has passed its threshold. Answers the kilobytes in use.
size_t heapCheck();

// One collection, and the next threshold.
void qx_garbageCollect();
void qx_gcCollectAll(bool verbose);

// The kilobytes at which to collect next, when so many are alive.
int qx_nextGcThreshold(size_t usedKb);

// A copy of a space's board and all that belongs to it. `isGround` tells whether nothing local had to be
// copied.
Board* qx_cloneSpace(Board* board, bool* isGround = nullptr);

// How the layers above take part in a collection. Start-up fills it.
struct CollectorCallbacks {
  std::vector<void (*)()> roots;   // They copy what they hold, after the finalisation pass.
  std::vector<void (*)()> sweeps;  // They drop what has not been marked, after all copying.
};

inline CollectorCallbacks collectorCallbacks;
