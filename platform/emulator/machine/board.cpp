/*
 * Maintains the links between boards and actors and answers questions about the tree by walking
 * from a board through its actor to the parent. The walks visit resolved boards only, so a board
 * passed in for comparison must be resolved too.
 */
#include "machine/board.h"

#include <algorithm>

#include "machine/machine.h"

void Actor::discard() {
  // The flag ensures that the parent's count drops only once, however often the actor is
  // discarded.
  if (has(ActorFlag::Dead)) return;
  set(ActorFlag::Dead);
  --parent->resolved()->threadCount;
}

void qx_addAlternative(WaitActor* actor, Board* board) {
  if (actor->openGuards == actor->slotCount) {
    // The capacity grows from 0 to 2, 4, 8. alternatives() depends on openGuards alone, so it
    // still spans the old array until `slots` is replaced.
    actor->slotCount = std::max(2 * actor->slotCount, 2U);
    auto* slots = heapNewArray<Low<Board>>(actor->slotCount);
    std::ranges::copy(actor->alternatives(), slots);
    actor->slots = slots;
  }
  actor->slots[actor->openGuards++] = board;
}

void qx_removeAlternative(WaitActor* actor, Board* board) {
  const auto alternatives = actor->alternatives();
  actor->openGuards = std::remove(alternatives.begin(), alternatives.end(), board) - alternatives.begin();
}

// Members are initialised in the order of their declaration, so the board exists before the root
// variable is made in it.
SpaceActor::SpaceActor(Board* parent)
    : Actor(ActorFlag::Space, parent),
      board(heapNew<Board>(this, BoardFlag::Space)),
      rootVariable(qx_makeVariable(board)),
      status(qx_makeVariable(parent)) {}

Relation Board::isBelow(const Board* home) const {
  for (const Board* board = this; board != machine.currentBoard; board = board->parent()) {
    // If home H has the current board C and another child S, a walk from S meets H first and
    // answers Beside, while one from below C ends at C.
    if (board == home) return Relation::Beside;
    if (board->isRoot() || board->isDiscarded()) return Relation::Dead;
  }
  return Relation::UnderCurrent;
}

bool Board::isBelowOrEqual(const Board* ancestor) const {
  const Board* board = this;
  while (board != ancestor && !board->isRoot()) board = board->parent();
  return board == ancestor;
}

Board* Board::nearestSpaceBoard() {
  for (Board* board = this; !board->isRoot() && !board->isDiscarded(); board = board->parent()) {
    if (board->isSpace()) return board;
  }
  return nullptr;
}

Board* qx_homeBoard(const SituatedConst* constant) {
  return constant->board() ? constant->board()->resolved() : machine.rootBoard;
}

bool qx_isLocal(const SituatedConst* constant) {
  return machine.onToplevel() || qx_homeBoard(constant) == machine.currentBoard;
}

TermWord boardKindList(Board* board) {
  TermWord kinds = atoms::nil;
  for (board = board->resolved(); !board->isRoot(); board = board->parent()) {
    const char* kind = board->isSpace() ? "space" : board->has(BoardFlag::Ask) ? "cond" : "dis";
    kinds = qx_makePair(qx_atomFromString(kind), kinds);
  }
  return kinds;
}
