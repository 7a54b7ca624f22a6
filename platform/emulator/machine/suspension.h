// Who waits for a variable, and waking them.
#pragma once

#include "machine/board.h"
#include "machine/propagator.h"
#include "machine/thread.h"

// A thread or a propagator, in one word.
class Suspension {
 public:
  Suspension(ThreadRecord* thread) : word_(toWord(thread) | ThreadBit) {}
  Suspension(PropagatorRecord* record) : word_(toWord(record)) {}

  bool operator==(const Suspension&) const = default;

  bool isThread() const { return (word_ & ThreadBit) != 0; }
  ThreadRecord* thread() const { return fromWord<ThreadRecord>(word_ - ThreadBit); }
  PropagatorRecord* propagator() const { return fromWord<PropagatorRecord>(word_); }

  Board* board() const { return (isThread() ? thread()->board : propagator()->board)->resolved(); }
  bool isDead() const { return isThread() ? thread()->isDead() : propagator()->isDead(); }
  bool isScheduled() const {
    return isThread() ? thread()->isRunnable() : propagator()->has(PropagatorFlag::Scheduled);
  }

 private:
  static constexpr uint32_t ThreadBit = 1;

  uint32_t word_;
};

struct SuspensionList {
  Suspension entry;
  Low<SuspensionList> next;
};

// Only the first entry is checked for being the same: that is enough for a thread that waits again at once.
inline void qx_addSuspension(Low<SuspensionList>& list, Suspension entry) {
  if (!list || list->entry != entry) list = freeListNew<SuspensionList>(entry, list);
}

void qx_disposeSuspensionList(SuspensionList* list);

// The entries that are neither dead nor scheduled.
int qx_suspensionListCount(const SuspensionList* list);

enum class WakeMode {
  Narrowing,  // The variable stays.
  Binding,    // Woken propagators are told that variables may have become one.
  Permanent,  // Likewise, and threads are woken wherever they are.
};

// Wakes the entries that see a change, in the current board, of a variable of `home`. Answers the entries
// that stay, in reverse order: propagators, and whatever lives beside the current board. In a shallow guard
// it does nothing.
SuspensionList* qx_wakeSuspensionList(SuspensionList* list, Board* home, WakeMode mode);

// The first list, with new nodes for those live propagators of the second that it lacks and that are under
// the current board.
SuspensionList* qx_mergeSuspensionLists(SuspensionList* list, const SuspensionList* others, Board* home);

// Moves the nodes of a list to the front of another, from which the same entries are dropped.
void qx_moveSuspensions(SuspensionList* list, Low<SuspensionList>& target);
