// The tree of local stores. Every thread and variable lives in a board: the root, a first-class space, or the
// guard of a clause. An actor links a board to its parent and stands for the space, the conditional (an ask
// actor) or the disjunction (a wait actor).
//
// The boards from the root to the current one are *installed*: their bindings of outer variables are in the
// store, and on the trail. Any other board keeps such bindings as its script.
//
// A board that is merged into another only forwards to it, so resolve every board pointer that was stored.
#pragma once

#include <span>

#include "machine/ring_queue.h"
#include "machine/task_stack.h"
#include "support/flags.h"
#include "terms/feature_table.h"

struct PropagatorRecord;
struct SuspensionList;
struct SpaceActor;
struct WaitActor;

template <class T>
struct ListNode {
  Low<T> item;
  Low<ListNode> next;
};

enum class ActorFlag : uint32_t {
  Ask = 0x01,
  Wait = 0x02,
  Space = 0x04,
  Dead = 0x08,    // Decided or abandoned: the boards that still point to it are dead.
  Choice = 0x10,  // A disjunction that waits for its space to choose.
  Ground = 0x20,  // A space whose root variable is shared with its clones, since it holds nothing local.
};

struct Actor : Flags<ActorFlag> {
  Actor(ActorFlag kind, Board* parent) : parent(parent) { set(kind); }

  // Gives up an undecided conditional or disjunction, which its board counted as a thread.
  void discard();

  Low<Board> parent;
  Low<Actor> copy = nullptr;  // The collector's forwarding address.
};

struct GuardActor : Actor {
  GuardActor(ActorFlag kind, Board* parent, ThreadRecord* thread) : Actor(kind, parent), thread(thread) {}

  Low<ThreadRecord> thread;  // It runs the clauses, and then waits with the actor's frame on top.
  Continuation next;         // The next clause; its address is null once the last has begun.
  uint32_t openGuards = 0;
};

struct AskActor : GuardActor {
  AskActor(Board* parent, ThreadRecord* thread, CodeWord* elsePc)
      : GuardActor(ActorFlag::Ask, parent, thread), elsePc(elsePc) {}

  Low<CodeWord> elsePc;
};

struct WaitActor : GuardActor {
  WaitActor(Board* parent, ThreadRecord* thread) : GuardActor(ActorFlag::Wait, parent, thread) {}

  std::span<Low<Board>> alternatives() const { return {slots.get(), openGuards}; }

  Low<Low<Board>> slots = nullptr;
  uint32_t slotCount = 0;
  Low<ListNode<WaitActor>> distributors = nullptr;  // Choices made inside its guards.
};

void qx_addAlternative(WaitActor* actor, Board* board);
void qx_removeAlternative(WaitActor* actor, Board* board);

struct SpaceActor : Actor {
  // Makes the space's board, its root variable and its status variable too.
  explicit SpaceActor(Board* parent);

  Low<Board> board;
  TermWord rootVariable;
  TermWord status;  // A variable of the parent, bound when the space is stable or has failed.

  // The runnable threads in the space and in all below it.
  int32_t runnableCount = 0;

  Low<ListNode<WaitActor>> distributors = nullptr;  // The newest first.
  Low<SuspensionList> externalSuspensions = nullptr;
  Low<ListNode<PropagatorRecord>> nonMonotonic = nullptr;  // Woken, and waiting until all else has run.
};

enum class BoardFlag : uint32_t {
  Ask = 0x01,
  Wait = 0x02,
  Space = 0x04,
  Root = 0x08,
  Installed = 0x10,
  WakeUpPending = 0x20,
  CommitsWhenEntailed = 0x40,
  OutsideClone = 0x80,
  Failed = 0x100,
  Merged = 0x200,
  GuardEnded = 0x800,
};

// Where a board stands when a variable of some home board changes in the current board.
enum class Relation {
  UnderCurrent,  // It sees the change.
  Beside,        // It is under the home board, but does not see the change.
  Dead,
};

struct Board : Flags<BoardFlag> {
  Board(Actor* actor, BoardFlag kind) : actor(actor) { set(kind); }

  Board* resolved() {
    Board* board = this;
    while (board->has(BoardFlag::Merged)) [[unlikely]] board = board->mergedInto;
    return board;
  }

  // The rest is for resolved boards.

  bool isRoot() const { return has(BoardFlag::Root); }
  bool isSpace() const { return has(BoardFlag::Space); }
  Board* parent() const { return actor->parent->resolved(); }
  SpaceActor* spaceActor() const { return static_cast<SpaceActor*>(actor.get()); }
  GuardActor* guardActor() const { return static_cast<GuardActor*>(actor.get()); }

  // Whether it is dead by itself, whatever became of the boards above it. Not for the root.
  bool isDiscarded() const { return has(BoardFlag::Failed) || actor->has(ActorFlag::Dead); }

  Relation isBelow(const Board* home) const;
  bool isBelowOrEqual(const Board* ancestor) const;

  // The first space at or above it; null at the top level and in a dead board.
  Board* nearestSpaceBoard();

  union {
    Low<Actor> actor;
    Low<Board> mergedInto;
  };

  // All that may still act here: threads, propagators, undecided actors and wake-up tokens.
  int32_t threadCount = 0;

  Continuation body;  // Of a guard: its clause's body.

  Low<TermPair> script = nullptr;
  uint32_t scriptSize = 0;
  Low<ThreadRecord> scriptToken = nullptr;  // It waits for the variables of the script.

  // The woken propagators. While there is a queue, a thread of the board is going to run it.
  Low<RingQueue<PropagatorRecord>> propagationQueue = nullptr;

  Low<Board> copy = nullptr;  // The collector's forwarding address.
};

// The board that a constant belongs to, resolved; the root for one that other sites know.
Board* qx_homeBoard(const SituatedConst* constant);

// Whether the current space may change the entity.
bool qx_isLocal(const SituatedConst* constant);

// [space cond dis ...], from the outermost board below the root to this one.
TermWord boardKindList(Board* board);
