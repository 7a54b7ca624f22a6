/*
 * Moves the machine through the tree of boards, and ends boards by failure or merging. Leaving a
 * board turns its bindings of outer variables into a script, and entering it again tells that
 * script by unification, so the store holds the bindings only while the board is installed. The
 * trail is the shared state: each descent pushes a mark, and what leaves or fails the board works
 * on the bindings above it. A merge instead tells the guard's script in the current board, and
 * lets the actor's thread go on with the clause's body.
 */
#include "machine/installation.h"

#include "machine/propagation.h"
#include "machine/unify.h"
#include "machine/variable.h"

namespace {

void ascend() {
  Board* board = machine.currentBoard;
  board->clear(BoardFlag::Installed);
  machine.enterBoard(board->parent());
}

// Binding a future has already asked for it, and a token never raises.
void watch(TermWord term, ThreadRecord* token) {
  // A value that is already determined cannot change, so there is nothing to wait for.
  term = qx_follow(term);
  if (!qx_isRef(term)) return;
  VarObject* variable = qx_ensureVarObject(qx_refCell(term));
  if (variable->kind == VarKindExt) {
    qx_varAddSuspension(qx_refCell(term), token);
  } else {
    qx_varAddQuietSuspension(variable, token);
  }
}

// A token that has been woken ends like any thread.
void dismissToken(Board* board) {
  ThreadRecord* token = std::exchange(board->scriptToken, nullptr);
  if (!token || token->has(ThreadFlag::Runnable, ThreadFlag::Dead)) return;
  token->set(ThreadFlag::Dead);
  // A token that still sleeps will not run to its end, so its place in the count is given back
  // here. A merged board has passed its count on, hence the resolved one.
  --board->resolved()->threadCount;
}

bool reinstall(Board* board) {
  qx_descendInto(board);
  // The flag is up only for a replay on entry; spaceMergeStep tells a script without it.
  machine.installingScript = true;
  const bool holds = installScript(board);
  machine.installingScript = false;
  return holds;
}

// Answers the address of the list's head, so that callers can put entries in front. Null when the
// current board is neither a space nor a Wait guard.
Low<ListNode<WaitActor>>* distributorListOfCurrentBoard() {
  const Board* board = machine.currentBoard;
  if (board->isSpace()) return &board->spaceActor()->distributors;
  return board->has(BoardFlag::Wait) ? &static_cast<WaitActor*>(board->guardActor())->distributors : nullptr;
}

}  // namespace

void qx_descendInto(Board* board) {
  board->set(BoardFlag::Installed);
  machine.enterBoard(board);
  machine.trail.pushMark();
}

void qx_trailToScript() {
  Board* board = machine.currentBoard;
  if (!machine.trail.isAtMark()) {
    board->scriptSize = machine.trail.countToMark();
    board->script = heapNewArray<TermPair>(board->scriptSize);
    const std::span script(board->script.get(), board->scriptSize);
    for (TermPair& equation : script) {
      // Undoing goes from the newest binding to the oldest, and the script keeps that order. A
      // value that is a bare variable word gets a cell, so that the equation holds a reference to
      // it.
      const auto [cell, value] = machine.trail.undoOne();
      equation = {qx_makeRef(cell), qx_isVarWord(value) ? qx_makeCell(value) : value};
    }
    board->scriptToken = qx_newWakeUpToken(board);
    // This waits until all bindings are undone: before that, following a variable would lead to
    // its value and the token would miss it.
    for (const auto& [variable, value] : script) {
      watch(variable, board->scriptToken);
      watch(value, board->scriptToken);
    }
  }
  machine.trail.popMark();
}

void qx_leaveBoard() {
  qx_trailToScript();
  ascend();
}

void qx_leaveAllBoards() {
  while (!machine.onToplevel()) qx_leaveBoard();
}

InstallResult qx_boardPathInstall(Board* board) {
  static Stack<Board*> path;
  // A failed replay returns with boards still on the path, so it is emptied first.
  path.truncate(0);
  // The climb ends at the root at the latest, which is always installed. If B is current, both B
  // and C lie under A, and D under C is wanted, the path becomes D, C and the climb stops at A.
  // Then B is left, and C and D are replayed in that order. A discarded board is found before
  // anything has been left.
  for (; !board->has(BoardFlag::Installed); board = board->parent()) {
    if (board->isDiscarded()) return InstallResult::Dead;
    path.push(board);
  }
  while (machine.currentBoard != board) qx_leaveBoard();
  while (!path.empty()) {
    if (!reinstall(path.pop())) return InstallResult::Failed;
  }
  return InstallResult::Installed;
}

bool installScript(Board* board) {
  dismissToken(board);
  // The script is taken off the board before it is told, so equations that are not reached after a
  // break are forgotten too.
  const std::span script(std::exchange(board->script, nullptr).get(), std::exchange(board->scriptSize, 0));
  bool holds = true;
  for (const auto& [variable, value] : script) {
    // Any answer but StatusProceed counts as a failure. What the unification named or queued until
    // then is dropped, or the running thread would inherit it.
    if (qx_unifyTerms(variable, value) == StatusProceed) continue;
    holds = false;
    machine.clearSuspensionVars();
    machine.clearPendingCalls();
    // At the top level the failure can be caught, and the other bindings then stand.
    if (!machine.onToplevel()) break;
  }
  return holds;
}

bool qx_isInItsGuards(const GuardActor* actor) {
  if (!actor->thread->hasTaskStack()) return false;
  const TaskStack* stack = actor->thread->stack;
  // The top points past the newest frame. The search goes down to the actor's own frame, and a
  // reentry frame above that shows that the thread is inside a guard.
  for (const Frame* frame = stack->top - 1; frame >= stack->base && !frame->isActorFrameOf(actor); --frame) {
    if (frame->isGuardReentry()) return true;
  }
  return false;
}

void qx_failCurrentBoard() {
  Board* board = machine.currentBoard;
  if (board->has(BoardFlag::Ask)) --board->guardActor()->openGuards;
  if (board->has(BoardFlag::Wait)) qx_removeAlternative(static_cast<WaitActor*>(board->guardActor()), board);
  board->set(BoardFlag::Failed);
  // The bindings must go while the board is still current, since the topmost mark is its own.
  qx_undoTrailToMark();
  ascend();
}

void forwardMergedBoard(Board* board, Board* target, int threads) {
  if (!target->propagationQueue) {
    // The thread that was going to run the queue moves along with it.
    target->propagationQueue = std::exchange(board->propagationQueue, nullptr);
  } else if (board->propagationQueue) {
    // The target has a queue of its own, so the propagators move into that one and the board's is
    // given up.
    while (!board->propagationQueue->empty())
      target->propagationQueue->append(board->propagationQueue->take());
    qx_disposePropagationQueue(board);
  }
  board->actor->set(ActorFlag::Dead);
  board->set(BoardFlag::Merged);
  board->mergedInto = target;
  target->threadCount += threads;
}

// The merge comes before the script, so that dismissing the guard's token lowers the count of the
// board that has just taken over its threads. With three threads in the guard, one of them a
// sleeping token, the current board first gains two and then loses one. When the answer is false
// the actor is already dead and the guard merged, so the caller cannot return to the choice.
bool spaceMergeStep(Board* guard) {
  GuardActor* actor = guard->guardActor();
  // The current board loses the actor, which it counted as a thread.
  forwardMergedBoard(guard, machine.currentBoard, guard->threadCount - 1);
  if (actor->has(ActorFlag::Wait)) qx_moveDistributors(static_cast<WaitActor*>(actor)->distributors);
  if (!installScript(guard)) return false;
  qx_resumeActorThread(actor, guard->body);
  return true;
}

void qx_resumeActorThread(GuardActor* actor, const Continuation& continuation) {
  // An injected exception lies above the actor's frame, and stays on top. What is left of a guard that the
  // thread runs itself goes, since the actor is decided without it.
  ThreadRecord* thread = actor->thread;
  TaskStack* stack = thread->stack;
  std::vector<Frame> above;
  // The actor's frame must be on the stack, since nothing else ends the search. With X, a reentry
  // frame, G and the actor's frame from the top down, X is kept, the reentry frame and G go, and
  // the continuation replaces the actor's frame with X back on top of it.
  while (!stack->topFrame().isActorFrameOf(actor)) {
    if (!stack->topFrame().isGuardReentry()) {
      above.push_back(stack->pop());
      continue;
    }
    stack->pop();
    while (!stack->topFrame().isActorFrameOf(actor)) stack->unwindFrame(thread);
  }
  stack->pop();
  stack->pushContinuation(continuation);
  for (auto frame = above.rbegin(); frame != above.rend(); ++frame) stack->push(*frame);
  qx_wakeThread(actor->thread);
}

void qx_addDistributor(WaitActor* choice) {
  if (auto* list = distributorListOfCurrentBoard()) *list = heapNew<ListNode<WaitActor>>(choice, *list);
}

void qx_moveDistributors(ListNode<WaitActor>* list) {
  auto* target = distributorListOfCurrentBoard();
  if (!target || !list) return;
  ListNode<WaitActor>* last = list;
  while (last->next) last = last->next;
  // The moved entries go in front: a, b moved to a list holding c gives a, b, c. An empty list has
  // returned above, as it has no last entry.
  last->next = std::exchange(*target, list);
}
