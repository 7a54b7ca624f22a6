// The module Space: computation spaces as values.

#include "builtins/args.h"
#include "gc/collector.h"
#include "machine/installation.h"
#include "machine/propagation.h"
#include "machine/stability.h"
#include "machine/statistics.h"
#include "machine/unify.h"

namespace {

bool qx_spaceIsMerged(const SpaceConst* space) { return space->merged != 0; }

bool qx_spaceIsFailed(const SpaceConst* space) {
  // A merge clears spaceBoard too, so the merged flag has to be tested first, or a merged space
  // would count as failed. A null board without that flag is how BIcloneSpace marks a failed copy.
  return !qx_spaceIsMerged(space) && (!space->spaceBoard || space->spaceBoard->has(BoardFlag::Failed));
}

// Of a space that is neither.
SpaceActor* qx_spaceBoard(const SpaceConst* space) { return space->spaceBoard->spaceActor(); }

TermWord makeSpaceValue(Board* board) { return heapNew<SpaceConst>(machine.currentBoard, board)->term(); }

Expected<SpaceConst*> spaceArgument(const Args& args) { return args.constant<SpaceConst>(0, "Space"); }

Expected<SpaceConst*> unmergedSpaceArgument(const Args& args) {
  QX_EXPECT(space, spaceArgument(args));
  if (qx_spaceIsMerged(space)) return raiseKernelError("spaceMerged", space->term());
  return space;
}

BuiltinStatus requireStable(const SpaceActor* actor) {
  return qx_isDetermined(actor->status) ? StatusProceed : qx_suspendOn(actor->status);
}

BuiltinStatus requireChild(const SpaceConst* space) {
  const bool isChild = space->spaceBoard->parent() == machine.currentBoard;
  return isChild ? StatusProceed : raiseKernelError("spaceParent", space->term());
}

// The space is about to run again.
void reopen(SpaceActor* actor) {
  actor->clear(ActorFlag::Ground);
  // A bound status belongs to the stable state that is now over, so later askers get a new
  // variable to wait for. An unbound one is kept, because threads may already wait on it.
  if (qx_isDetermined(actor->status)) actor->status = qx_makeVariable();
}

void runInside(SpaceActor* actor, TermWord procedure) {
  qx_newRunnableThread(actor->board)->stack->pushCall(procedure, {actor->rootVariable});
}

BuiltinStatus BInewSpace(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(procedure, args.procedure(0));
  ++statistics.spacesCreated;
  auto* actor = heapNew<SpaceActor>(machine.currentBoard);
  runInside(actor, procedure);
  args.result(1, makeSpaceValue(actor->board));
  return StatusYield;
}

// A variable while the space is not stable.
TermWord statusOf(const SpaceConst* space) {
  if (qx_spaceIsMerged(space)) return atoms::merged;
  return qx_spaceIsFailed(space) ? atoms::failed : qx_follow(qx_spaceBoard(space)->status);
}

BuiltinStatus BIaskSpace(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(space, spaceArgument(args));
  const TermWord status = statusOf(space);
  if (qx_isRef(status)) return qx_suspendOn(status);
  // The status of a succeeded space is a tuple; the plain question gets only its label, while
  // askVerbose passes the whole tuple on.
  return args.result(1, qx_isTuple(status, atoms::succeeded) ? atoms::succeeded : status);
}

// Only something outside keeps it from being stable.
bool isBlocked(const SpaceConst* space) {
  // This test also keeps merged and failed spaces from qx_spaceBoard, which needs a board: their
  // status is an atom and no reference.
  if (!qx_isRef(statusOf(space))) return false;
  SpaceActor* actor = qx_spaceBoard(space);
  return actor->runnableCount == 0 && !boardQuiescent(actor);
}

template <bool Waits>
BuiltinStatus BIaskVerboseSpace(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(space, spaceArgument(args));
  const TermWord status = statusOf(space);
  if (!isBlocked(space))
    return Waits && qx_isRef(status) ? qx_suspendOn(status) : qx_unifyTerms(args[1], status);

  // askVerbose answers blocked(N) with a new N, and the pending call asks again for N once the
  // status is bound: if the space then fails, the whole answer reads blocked(failed). askUnsafe
  // puts the status variable itself inside and returns without waiting.
  const TermWord nextAnswer = Waits ? qx_makeVariable() : status;
  QX_TRY(qx_unifyTerms(args[1], qx_makeTuple(atoms::blocked, {nextAnswer})));
  if (!Waits) return StatusProceed;
  // The thread waits for the next status, and then asks again for the answer inside.
  machine.addPendingCall(qx_builtinOfFunction(BIaskVerboseSpace<Waits>)->term(), {space->term(), nextAnswer});
  qx_suspendOn(status);
  return StatusRunPending;
}

// The status variable is bound where it lives, which for a sibling is not the current board.
bool announceMerge(SpaceActor* actor) {
  if (qx_isDetermined(actor->status)) return true;
  Board* here = machine.currentBoard;
  qx_boardPathInstall(actor->parent->resolved());
  const bool bound = qx_unifyTerms(actor->status, atoms::merged) == StatusProceed;
  // The way back comes first in this expression, so the caller's board is installed again even
  // when the binding failed.
  return qx_boardPathInstall(here) == InstallResult::Installed && bound;
}

// What has counted in the merged space, or kept it open, now does so in its sibling.
void inheritFromSibling(SpaceActor* heir, SpaceActor* merged) {
  heir->runnableCount += merged->runnableCount;
  qx_moveSuspensions(std::exchange(merged->externalSuspensions, nullptr), heir->externalSuspensions);
}

BuiltinStatus BImergeSpace(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(space, unmergedSpaceArgument(args));
  if (qx_spaceIsFailed(space)) return StatusFail;
  SpaceActor* actor = qx_spaceBoard(space);
  Board* board = actor->board;
  Board* here = machine.currentBoard;
  // Only a child or a sibling can be merged. A space that names itself is neither, since its board
  // equals here and is not its own parent, and so raises spaceSuper, as an ancestor does.
  const bool isSibling = !here->isRoot() && here != board && board->parent() == here->parent();
  if (board->parent() != here && !isSibling) return raiseKernelError("spaceSuper", space->term());
  if (!announceMerge(actor)) return StatusFail;

  space->merged = true;
  // From here on only the local actor and board can be used, since qx_spaceBoard would follow the
  // null pointer.
  space->spaceBoard = nullptr;
  if (isSibling && here->isSpace()) inheritFromSibling(here->spaceActor(), actor);
  forwardMergedBoard(board, here, board->threadCount);
  qx_moveDistributors(actor->distributors);
  if (machine.nearestSpace) {
    qx_mergeNonMonotonic(machine.nearestSpace->spaceActor(), actor->nonMonotonic);
  } else {
    qx_scheduleNonMonotonic(actor);
  }
  // When the script cannot be installed the merge fails, although the space already counts as
  // merged.
  return installScript(board) ? args.result(1, actor->rootVariable) : StatusFail;
}

BuiltinStatus BIcloneSpace(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(space, unmergedSpaceArgument(args));
  if (qx_spaceIsFailed(space)) return args.result(1, makeSpaceValue(nullptr));
  SpaceActor* actor = qx_spaceBoard(space);
  QX_TRY(requireStable(actor));
  ++statistics.spacesCloned;
  bool isGround = false;
  Board* copy = qx_cloneSpace(actor->board, &isGround);
  if (!copy) return args.result(1, makeSpaceValue(nullptr));
  // The copy becomes a child of the board that asked, wherever the original lies, so the caller
  // can commit it and inject into it.
  copy->actor->parent = machine.currentBoard;
  if (isGround) {
    actor->set(ActorFlag::Ground);
    copy->actor->set(ActorFlag::Ground);
  }
  return args.result(1, makeSpaceValue(copy));
}

// Counted from 1.
struct AlternativeRange {
  long first = 0;
  long last = 0;
};

Expected<AlternativeRange> rangeArgument(const Args& args, int index) {
  QX_EXPECT(term, args.value(index));
  const bool isPair = qx_isTuple(term, atoms::hash, 2);
  const TermWord first = isPair ? qx_follow(RecordView(term)[0]) : term;
  const TermWord last = isPair ? qx_follow(RecordView(term)[1]) : term;
  if (qx_isRef(first) || qx_isRef(last)) return qx_suspendOn(first, last);
  if (!qx_isInt(first) || !qx_isInt(last)) return raiseTypeError(index, "Integer or pair of integers");
  // A single integer stands for both ends: 2 gives 2 to 2, and 2#4 gives 2 to 4. Clamping makes
  // large integers fit, and turns -5 into 0, which is below the first alternative.
  return AlternativeRange{qx_clampInt(first, 0, INT32_MAX), qx_clampInt(last, 0, INT32_MAX)};
}

void keepAlternatives(WaitActor* choice, AlternativeRange range) {
  if (range.first < 1 || range.first > range.last || range.last > choice->openGuards) return;
  long number = 0;
  uint32_t kept = 0;
  for (Board* alternative : choice->alternatives()) {
    // The increment sits in the first comparison, so the second sees the new number. With 4
    // alternatives and the range 2 to 3, the second and third move to slots 0 and 1, the others
    // are marked failed, and openGuards becomes 2. The kept count never passes the reading
    // position, so no slot is overwritten before it is read.
    if (++number >= range.first && number <= range.last) {
      choice->slots[kept++] = alternative;
    } else {
      alternative->set(BoardFlag::Failed);
    }
  }
  choice->openGuards = kept;
}

BuiltinStatus BIcommitSpace(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(space, unmergedSpaceArgument(args));
  if (qx_spaceIsFailed(space)) return StatusProceed;
  SpaceActor* actor = qx_spaceBoard(space);
  QX_TRY(requireStable(actor));
  QX_EXPECT(range, rangeArgument(args, 1));
  QX_TRY(requireChild(space));
  WaitActor* choice = qx_cleanDistributors(actor->distributors);
  if (!choice) return raiseKernelError("spaceNoChoice", space->term());

  ++statistics.spacesCommitted;
  keepAlternatives(choice, range);
  if (choice->openGuards > 1) {
    // The space stays stable with a smaller choice, so the bound status is replaced, not unified:
    // with two alternatives kept it reads alternatives(2).
    actor->status = qx_makeTuple(atoms::alternatives, {qx_intFromLong(choice->openGuards)});
    return StatusProceed;
  }
  // The choice's thread commits to the one that is left, and that takes the choice off the list.
  reopen(actor);
  qx_wakeThread(choice->thread);
  return StatusYield;
}

BuiltinStatus BIinjectSpace(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(space, unmergedSpaceArgument(args));
  if (qx_spaceIsFailed(space)) return StatusProceed;
  QX_TRY(requireChild(space));
  QX_EXPECT(procedure, args.procedure(1));
  // The space need not be stable here. If it still runs, its status is unbound and reopen leaves
  // that variable in place.
  reopen(qx_spaceBoard(space));
  runInside(qx_spaceBoard(space), procedure);
  return StatusYield;
}

}  // namespace

const BuiltinDescriptor* mod_int_Space() {
  static constexpr BuiltinDescriptor Table[] = {
      {"new", 1, 1, BInewSpace},
      {"is", 1, 1, BItypeTest<isConstOf<SpaceConst>>},
      {"ask", 1, 1, BIaskSpace},
      {"askVerbose", 2, 0, BIaskVerboseSpace<true>},
      {"askUnsafe", 2, 0, BIaskVerboseSpace<false>},
      {"merge", 1, 1, BImergeSpace},
      {"clone", 1, 1, BIcloneSpace},
      {"commit", 2, 0, BIcommitSpace},
      {"inject", 2, 0, BIinjectSpace},
      {},
  };
  return Table;
}
