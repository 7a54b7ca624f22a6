// Where woken propagators wait to be run: in the queue of their board, which a thread of that board drains;
// in their space's actor, if they are non-monotonic; or in one global queue, while the constraint kernel runs
// them itself.
#pragma once

#include <vector>

#include "machine/board.h"
#include "machine/propagator.h"
#include "machine/thread.h"

// Schedules a propagator if it sees a change, in the current board, of a variable of `home`. True when it
// turned out to be dead.
bool qx_wakePropagator(PropagatorRecord* record, Board* home, bool byUnification);

// The board is resolved.
void qx_addToLocalPropagation(Board* board, PropagatorRecord* record);
ThreadRecord* qx_newPropagationThread(Board* board, Priority priority = Priority::Middle);
void qx_disposePropagationQueue(Board* board);

void qx_addNonMonotonic(SpaceActor* actor, PropagatorRecord* record);
void qx_mergeNonMonotonic(SpaceActor* actor, ListNode<PropagatorRecord>* list);
void qx_scheduleNonMonotonic(SpaceActor* actor);

// It is empty whenever a collection may run.
class GlobalPropagatorQueue {
 public:
  bool empty() const { return count_ == 0; }
  void append(PropagatorRecord* record);
  PropagatorRecord* take();

 private:
  void qx_growGlobalQueue();

  std::vector<Low<PropagatorRecord>> items_;
  size_t first_ = 0;
  size_t count_ = 0;
};

inline GlobalPropagatorQueue globalPropagationQueue;

// While it is set, every wake-up goes to the global queue, except that of a non-monotonic propagator in a
// space.
inline bool globalPropagationFlag = false;
