/*
 * Wakes, counts, merges, moves and frees the lists of threads and propagators that wait for a
 * variable. Waking goes through a list once, asks the routine for each entry's kind whether it
 * stays, and keeps or frees the node accordingly. Merging and moving find duplicates by a mark bit
 * in the threads and propagators themselves, which both clear again before they return.
 */
#include "machine/suspension.h"

#include "machine/machine.h"
#include "machine/propagation.h"
#include "machine/stability.h"

namespace {

// Marks make the search for duplicates take time in proportion to the sum of the two lengths, not
// their product.
void setMarks(const SuspensionList* list, bool on) {
  for (; list; list = list->next) {
    const Suspension entry = list->entry;
    entry.isThread() ? entry.thread()->assign(ThreadFlag::Marked, on)
                     : entry.propagator()->assign(PropagatorFlag::Marked, on);
  }
}

bool isMarked(Suspension entry) {
  return entry.isThread() ? entry.thread()->has(ThreadFlag::Marked)
                          : entry.propagator()->has(PropagatorFlag::Marked);
}

// The answers of these say whether the entry stays in the list.

bool wakeThread(ThreadRecord* thread, Board* home, WakeMode mode) {
  if (thread->has(ThreadFlag::Dead, ThreadFlag::Runnable)) return false;
  Board* board = thread->board->resolved();
  const bool isToken = !thread->hasTaskStack();
  // A token dropped here never runs, so the count that qx_newWakeUpToken raised is taken back on
  // the spot.
  if (isToken && (board == machine.currentBoard || board->has(BoardFlag::WakeUpPending))) {
    // The board is going to be looked at anyway.
    --board->threadCount;
    thread->set(ThreadFlag::Dead);
    return false;
  }

  const Relation relation = board == machine.currentBoard ? Relation::UnderCurrent : board->isBelow(home);
  if (relation == Relation::Dead) {
    qx_endThread(thread);
    if (thread->has(ThreadFlag::WaitsOutside)) qx_wakeStableSpaces(board);
    return false;
  }
  // A thread beside the current board normally stays listed. A token that is the only thread
  // counted in the variable's home is woken all the same; with a threadCount of 2 it would stay.
  const bool isLastOfHome = isToken && board == home && board->threadCount == 1;
  if (relation == Relation::Beside && mode != WakeMode::Permanent && !isLastOfHome) return true;
  // While the flag is set, the test above drops further tokens of this board, so one queued token
  // serves for all.
  if (isToken) board->set(BoardFlag::WakeUpPending);
  qx_wakeThread(thread);
  return false;
}

bool wakePropagator(PropagatorRecord* record, Board* home, WakeMode mode) {
  if (record->isDead()) return false;
  const bool byUnification = mode != WakeMode::Narrowing;
  if (!record->has(PropagatorFlag::Scheduled)) return !qx_wakePropagator(record, home, byUnification);
  // A scheduled propagator will run anyway. All that a binding can add is the Unified flag, and
  // only when its board is under the current one.
  if (!byUnification || record->has(PropagatorFlag::Unified)) return true;
  const Relation relation = record->board->resolved()->isBelow(home);
  if (relation == Relation::UnderCurrent) record->set(PropagatorFlag::Unified);
  return relation != Relation::Dead;
}

}  // namespace

void qx_disposeSuspensionList(SuspensionList* list) {
  while (list) freeListDelete(std::exchange(list, list->next));
}

int qx_suspensionListCount(const SuspensionList* list) {
  int count = 0;
  for (; list; list = list->next) {
    if (!list->entry.isDead() && !list->entry.isScheduled()) ++count;
  }
  return count;
}

SuspensionList* qx_wakeSuspensionList(SuspensionList* list, Board* home, WakeMode mode) {
  if (machine.guardMark) return list;
  home = home->resolved();
  SuspensionList* kept = nullptr;
  while (list) {
    SuspensionList* node = std::exchange(list, list->next);
    const Suspension entry = node->entry;
    if (entry.isThread() ? wakeThread(entry.thread(), home, mode)
                         : wakePropagator(entry.propagator(), home, mode)) {
      node->next = std::exchange(kept, node);
    } else {
      freeListDelete(node);
    }
  }
  return kept;
}

SuspensionList* qx_mergeSuspensionLists(SuspensionList* list, const SuspensionList* others, Board* home) {
  home = home->resolved();
  setMarks(list, true);
  for (; others; others = others->next) {
    const Suspension entry = others->entry;
    if (entry.isThread() || entry.isDead() || isMarked(entry)) continue;
    if (entry.board()->isBelow(home) != Relation::UnderCurrent) continue;
    // Marking the new entry as well keeps a second node for it in the other list from being added.
    entry.propagator()->set(PropagatorFlag::Marked);
    list = freeListNew<SuspensionList>(entry, list);
  }
  // The list now starts with the new nodes, so their marks are cleared too.
  setMarks(list, false);
  return list;
}

void qx_moveSuspensions(SuspensionList* list, Low<SuspensionList>& target) {
  if (!list) return;
  setMarks(list, true);
  // Holding the link instead of the node lets the first node be dropped like any other. Moving a,
  // b to a target of b, c drops the target's b and leaves a, b, c.
  for (Low<SuspensionList>* place = &target; *place;) {
    if (isMarked((*place)->entry)) {
      freeListDelete(std::exchange(*place, (*place)->next).get());
    } else {
      place = &(*place)->next;
    }
  }
  setMarks(list, false);

  SuspensionList* last = list;
  while (last->next) last = last->next;
  last->next = std::exchange(target, list);
}
