// Moving between boards, and the end of a board by failure or by being merged.
#pragma once

#include "machine/board.h"

// Makes a board directly under the current one current, without replaying anything.
void qx_descendInto(Board* board);

// Undoes the current board's bindings of outer variables and keeps them as its script. A token then waits for
// those variables, since a change may entail or fail the board. The board's trail mark is popped.
void qx_trailToScript();

// The same, and the parent becomes current.
void qx_leaveBoard();
void qx_leaveAllBoards();

enum class InstallResult {
  Installed,
  Failed,  // A script no longer holds. Its board is the current one, and has yet to be failed.
  Dead,
};

// Makes a resolved board current, with all above it installed.
InstallResult qx_boardPathInstall(Board* board);

// Tells the board's script in the current board, and forgets it. False when it does not hold.
bool installScript(Board* board);

// Marks the current board as failed, undoes its bindings and makes the parent current.
void qx_failCurrentBoard();

// Whether the actor's thread has given up the processor inside one of the actor's guards, which it runs
// itself. It then decides the actor when it goes on: nobody else may.
bool qx_isInItsGuards(const GuardActor* actor);

// From now on the board is the target, whose count grows by `threads`.
void forwardMergedBoard(Board* board, Board* target, int threads);

// Commits to a guard directly under the current board. The actor's thread goes on with the clause's body, and
// is woken unless it is the running one. False when the guard's bindings no longer hold.
bool spaceMergeStep(Board* guard);

// Replaces the frame in which the actor's thread waits, and wakes the thread.
void qx_resumeActorThread(GuardActor* actor, const Continuation& continuation);

// Offers a choice to the space around the current board.
void qx_addDistributor(WaitActor* choice);
void qx_moveDistributors(ListNode<WaitActor>* list);
