// When a space is stable: none of its threads can run, and nothing outside it can change that.
//
// Each space counts the runnable threads in and below it, and lists the threads and propagators that wait for
// variables outside it. The list is cleaned only when it is all that stands in the way.
#pragma once

#include "machine/board.h"
#include "machine/suspension.h"

// Both change the counts of all spaces at and above the board. The first answers whether there were any. The
// second makes the scheduler visit those that have become stable.
bool qx_incSpaceThreadCounts(Board* board);
void qx_decSpaceThreadCounts(Board* board);

bool boardQuiescent(SpaceActor* actor);

// Lists the suspension in the spaces from the current board up to the home of the variable that it waits for.
void qx_registerOuterSuspension(Suspension suspension, Board* home);

// Drops the entries that no longer keep the space open.
void qx_checkExternalSuspensions(SpaceActor* actor);

// For a thread that has become runnable.
void qx_wakeSpaceSuspensions(ThreadRecord* thread);

// For the board of a listed suspension that has died.
void qx_wakeStableSpaces(Board* board);

// Whether a distributor can still be chosen.
bool qx_boardAlive(const WaitActor* distributor);

// Drops the dead distributors. Answers the first that has only one alternative left, or else the first.
WaitActor* qx_cleanDistributors(Low<ListNode<WaitActor>>& list);

// For the current board, a space without runnable threads: lets it go on if it can by itself, or else leaves
// it and binds its status. Answers the choice whose last alternative failed when it was committed, if that
// happened.
WaitActor* qx_updateSpaceStatus();

// In the space's parent.
void qx_setSpaceStatus(SpaceActor* actor, TermWord status);
