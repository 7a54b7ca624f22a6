/*
 * Finds out when a space has come to rest and then reports its status. Thread counts are kept in
 * all spaces from a board up to the root, and a count that falls to zero triggers the stability
 * test. That test cleans the list of outer suspensions, which qx_registerOuterSuspension fills. A
 * space found stable gets an empty thread, so that the scheduler enters it and
 * qx_updateSpaceStatus can choose between going on, committing and leaving with a status.
 */
#include "machine/stability.h"

#include <unordered_set>

#include "machine/installation.h"
#include "machine/propagation.h"
#include "machine/statistics.h"
#include "machine/unify.h"
#include "machine/variable.h"

namespace {

template <class Visit>
void forEachSpace(Board* board, Visit visit) {
  for (board = board->resolved(); !board->isRoot(); board = board->parent()) {
    if (board->isSpace()) visit(board->spaceActor());
  }
}

// A thread with nothing to do, whose end makes the scheduler look at the space.
void visitIfStable(SpaceActor* actor) {
  if (!actor->has(ActorFlag::Dead) && boardQuiescent(actor)) qx_newRunnableThread(actor->board);
}

// The walk starts at the entry's board and must meet the space before the root or a discarded
// board; otherwise the entry no longer belongs to it.
bool isAliveInside(const Board* board, const Board* space) {
  for (; board != space; board = board->parent()) {
    if (board->isRoot() || board->isDiscarded()) return false;
  }
  return true;
}

bool qx_varsOutsideSpace(TermWord term, Board* space) {
  std::vector<TermWord> work = {term};
  // Keeps cyclic terms from being walked forever and shared ones from being walked twice.
  std::unordered_set<TermWord> seen;
  while (!work.empty()) {
    // A zero word is treated as nil, so it adds nothing to the search.
    const TermWord word = work.back() ? qx_deref(work.back()) : atoms::nil;
    work.pop_back();
    if (qx_isVarWord(word)) {
      // A variable is outside if its home is the space's parent or a board above that. One that
      // belongs to the space or to a board below it does not count.
      if (space->parent()->isBelowOrEqual(qx_varHome(word))) return true;
    } else if (qx_isRecord(word) && !qx_isLiteral(word) && seen.insert(word).second) {
      for (const TermWord& field : RecordView(word).fields()) work.push_back(qx_fieldTerm(&field));
    }
  }
  return false;
}

bool keepsSpaceOpen(Suspension entry, Board* space) {
  if (entry.isDead() || (entry.isThread() && entry.isScheduled())) return false;
  if (isAliveInside(entry.board(), space)) {
    return entry.isThread() || qx_varsOutsideSpace(entry.propagator()->propagator->getParameters(), space);
  }
  // Nothing can use a thread whose board is cut off from the space, so it is ended as its entry is
  // dropped.
  if (entry.isThread()) qx_endThread(entry.thread());
  return false;
}

void leaveWithStatus(SpaceActor* actor, TermWord label, TermWord detail) {
  // The space is left first, because its status has to be set in the parent.
  qx_leaveBoard();
  qx_setSpaceStatus(actor, qx_makeTuple(label, {detail}));
}

void leaveBlocked(SpaceActor* actor) {
  const TermWord nextStatus = qx_makeVariable(actor->parent->resolved());
  leaveWithStatus(actor, atoms::blocked, nextStatus);
  // Done after the old status was set, so a reader can follow the chain: the first status becomes
  // blocked(X), and the next one is given to X.
  actor->status = nextStatus;
}

}  // namespace

bool qx_incSpaceThreadCounts(Board* board) {
  bool anySpace = false;
  forEachSpace(board, [&](SpaceActor* actor) {
    ++actor->runnableCount;
    anySpace = true;
  });
  return anySpace;
}

void qx_decSpaceThreadCounts(Board* board) {
  forEachSpace(board, [](SpaceActor* actor) {
    if (--actor->runnableCount == 0) visitIfStable(actor);
  });
}

bool boardQuiescent(SpaceActor* actor) {
  // Bindings still on the trail of the current space mean that it is not at rest, even with no
  // runnable threads.
  if (actor->runnableCount != 0 || (actor->board == machine.currentBoard && !machine.trail.isAtMark()))
    return false;
  qx_checkExternalSuspensions(actor);
  return !actor->externalSuspensions;
}

void qx_registerOuterSuspension(Suspension suspension, Board* home) {
  if (!machine.nearestSpace) return;
  home = home->resolved();
  // Each space passed on the way lists the entry. With space B inside A and a variable of the
  // root, a suspension made in B is listed in both.
  for (Board* board = machine.currentBoard; board != home && !board->isRoot(); board = board->parent()) {
    if (!board->isSpace()) continue;
    qx_addSuspension(board->spaceActor()->externalSuspensions, suspension);
    suspension.isThread() ? suspension.thread()->set(ThreadFlag::WaitsOutside)
                          : suspension.propagator()->set(PropagatorFlag::WaitsOutside);
  }
}

void qx_checkExternalSuspensions(SpaceActor* actor) {
  for (Low<SuspensionList>* place = &actor->externalSuspensions; *place;) {
    if (keepsSpaceOpen((*place)->entry, actor->board)) {
      place = &(*place)->next;
    } else {
      // The predecessor's link is overwritten and `place` stays, so the following entry is tested
      // next.
      freeListDelete(std::exchange(*place, (*place)->next).get());
    }
  }
}

void qx_wakeSpaceSuspensions(ThreadRecord* thread) {
  forEachSpace(thread->board, qx_checkExternalSuspensions);
}

void qx_wakeStableSpaces(Board* board) { forEachSpace(board, visitIfStable); }

bool qx_boardAlive(const WaitActor* distributor) {
  if (distributor->has(ActorFlag::Dead)) return false;
  for (const Board* board = distributor->parent->resolved(); !board->isRoot(); board = board->parent()) {
    if (board->isDiscarded()) return false;
    // The nearest space is itself checked for being discarded, but the boards above it do not
    // matter here.
    if (board->isSpace()) break;
  }
  return true;
}

WaitActor* qx_cleanDistributors(Low<ListNode<WaitActor>>& list) {
  WaitActor* unit = nullptr;
  for (auto* place = &list; *place;) {
    WaitActor* distributor = (*place)->item;
    if (!qx_boardAlive(distributor)) {
      *place = (*place)->next;
      continue;
    }
    // A distributor with one alternative needs no choice from outside. For open guards 3, 1, 2 the
    // second is answered, for 3, 2 the first.
    if (!unit && distributor->openGuards == 1) unit = distributor;
    place = &(*place)->next;
  }
  return unit || !list ? unit : list->item.get();
}

WaitActor* qx_updateSpaceStatus() {
  Board* board = machine.currentBoard;
  SpaceActor* actor = board->spaceActor();
  // Non-monotonic propagators get their turn only once everything else is at rest. Queueing them
  // may start threads, and then the space goes on without a status.
  if (boardQuiescent(actor)) qx_scheduleNonMonotonic(actor);
  if (actor->runnableCount > 0) return nullptr;

  // Tested anew, since this point is also reached when the first test failed because of outer
  // suspensions or the trail.
  if (!boardQuiescent(actor)) {
    leaveBlocked(actor);
  } else if (board->threadCount == 0) {
    ++statistics.spacesSucceeded;
    leaveWithStatus(actor, atoms::succeeded, atoms::entailed);
  } else if (WaitActor* choice = qx_cleanDistributors(actor->distributors); !choice) {
    // Threads or propagators are left, but no distributor could carry them on.
    leaveWithStatus(actor, atoms::succeeded, atoms::suspended);
  } else if (choice->openGuards != 1) {
    leaveWithStatus(actor, atoms::alternatives, qx_intFromLong(choice->openGuards));
  } else if (!spaceMergeStep(choice->alternatives()[0])) {
    return choice;
  }
  return nullptr;
}

void qx_setSpaceStatus(SpaceActor* actor, TermWord status) {
  // A status that already has a value cannot be bound again, so it is replaced; a variable is
  // bound, which lets its readers go on.
  if (qx_isDetermined(actor->status)) {
    actor->status = status;
  } else {
    qx_unifyInThread(actor->status, status);
  }
}
