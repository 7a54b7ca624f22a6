/*
 * Runs a full collection or clones one space, both through the shared copy routines. heapCheck
 * raises a status bit once usage passes the threshold, and qx_garbageCollect collects, computes
 * the next threshold from what survived and clears the bit. A collection copies from the roots
 * until no work is queued, then sweeps the side tables, and only then gives up the old chunks.
 * Cloning works in the live heap and must undo the marks it leaves in the originals.
 */
#include "gc/collector.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "gc/copier.h"
#include "gc/finalization.h"
#include "gc/side_tables.h"
#include "machine/distribution_hooks.h"
#include "machine/statistics.h"
#include "os/status_word.h"
#include "support/config.h"
#include "support/diagnostics.h"
#include "terms/arity.h"
#include "terms/literal.h"
#include "terms/roots.h"

namespace {

constexpr int64_t ChunkKb = HeapChunkSize / 1024;

// A collection is only asked for at a tick, by when a busy program has gone this far past its threshold.
constexpr size_t OvershootBytes = 32 * 1024 * 1024;

void collectInPlace(TermWord* location) { qx_gcTerm(location); }

// What the collector weighs against its threshold: the heap, and the names and arities that it frees as well.
size_t kilobytesInUse() {
  return qx_heapKilobytesInUse() + (qx_reclaimableNameBytes() + ArityTable::reclaimableBytes()) / 1024;
}

void copyMachineRoots() {
  // The registers are cleared, not copied, so leftovers in them neither keep terms alive nor point
  // into the old heap.
  std::ranges::fill(machine.x, 0);
  machine.rootBoard = qx_gcBoard(machine.rootBoard);
  machine.enterBoard(machine.rootBoard);
  machine.trail.clear();
  machine.freeTaskStacks = nullptr;
  machine.clearSuspensionVars();
  machine.clearPendingCalls();
  machine.exception = {};
  for (const Priority priority : {Priority::High, Priority::Middle, Priority::Low}) {
    copyQueue(machine.readyQueues.queue(priority), qx_gcThread);
  }
  machine.readyQueues.noteEmptiedQueues();
  qx_gcTerm(&machine.failureException);
  qx_gcTerm(&machine.exceptionHandler);
  qx_gcTerm(&machine.debugStreamTail);
}

void copyAllThatIsReachable() {
  markCodeRoots();
  copyMachineRoots();
  ArityTable::forEachMovableFeature(collectInPlace);
  qx_forEachRoot(collectInPlace);
  // The queue is drained before finalisation, so that everything reachable from the ordinary roots
  // already has its copy by then. Each later step that can reach more is followed by another
  // drain.
  qx_gcProcessWork();

  qx_gcFinalizationPass();
  for (const auto copyRoots : collectorCallbacks.roots) copyRoots();
  distributionHooks.gcDpRoots();
  qx_gcProcessWork();
  distributionHooks.gcDpBorrowPass();
  qx_gcProcessWork();
  qx_gcFixVarRefs();
}

void raiseMaximumTo(int thresholdKb) {
  if (config.gcMaxKb == -1 || thresholdKb <= config.gcMaxKb) return;
  if (!config.standalone) {
    QX_warning("\n*** Heap Max Size exceeded: Increasing from %d to %d.\n", config.gcMaxKb, thresholdKb);
    qx_markErrorForEnvironment();
    std::fflush(stdout);
  }
  config.gcMaxKb = thresholdKb;
}

void qx_markClonePath(Board* board, bool on) {
  // The walk starts at the parent, so the cloned board itself stays unmarked and must not be the
  // root.
  do {
    board = board->parent();
    board->assign(BoardFlag::OutsideClone, on);
  } while (!board->isRoot());
}

}  // namespace

size_t heapCheck() {
  const size_t usedKb = kilobytesInUse();
  if (config.gcOn && usedKb > static_cast<unsigned>(config.gcThresholdKb))
    statusWord.set(StatusBit::CollectGarbage);
  return usedKb;
}

int qx_nextGcThreshold(size_t usedKb) {
  const int free = config.gcFreePercent;
  int64_t threshold = config.gcMaxKb;
  if (free != 100)
    threshold = std::max<int64_t>(100 / (100 - free) * static_cast<int64_t>(usedKb), config.gcMinKb);
  // Rounds up to whole chunks, but by no more than the tolerance. If chunks were 1024 KB, a
  // threshold of 5000 would lack 120: a tolerance of 10 percent allows 500 and gives 5120, while 1
  // percent allows 50 and gives 5050.
  const int64_t toWholeChunks = (ChunkKb - threshold % ChunkKb) % ChunkKb;
  threshold += std::min(toWholeChunks, threshold * config.gcTolerancePercent / 100);
  return static_cast<int>(std::min<int64_t>(threshold, INT_MAX));
}

void qx_garbageCollect() {
  qx_gcCollectAll(config.showGcMessages);
  config.gcThresholdKb = qx_nextGcThreshold(kilobytesInUse());
  raiseMaximumTo(config.gcThresholdKb);
  statusWord.clear(StatusBit::CollectGarbage);
}

void qx_gcCollectAll(bool verbose) {
  assert(machine.onToplevel() && !machine.currentThread);
  distributionHooks.gcDpPrepare();
  copier.collecting = true;
  qx_statsGcStart(verbose);
  const HeapChunkList oldHeap = qx_heapInit();

  copyAllThatIsReachable();

  qx_gcSweepSideTables();
  for (const auto sweep : collectorCallbacks.sweeps) sweep();
  distributionHooks.gcDpSweep();
  sweepCode();
  ArityTable::sweep();
  qx_sweepNames();
  qx_heapReleaseChunks(oldHeap, OvershootBytes + size_t{1024} * qx_nextGcThreshold(qx_heapKilobytesInUse()));
  qx_statsGcEnd(verbose);
}

Board* qx_cloneSpace(Board* board, bool* isGround) {
  const DetailedTime timed(statistics.copyTime);
  copier.collecting = false;
  copier.ground = true;
  copier.cloneRoot = board;
  qx_markClonePath(board, true);

  Board* copy = qx_gcBoard(board);
  qx_gcProcessWork();
  qx_gcFixVarRefs();
  if (machine.propLocation) qx_cloneSideTables();

  // Entries come off in reverse order, so a word that was overwritten twice ends with its first
  // value. This must wait until the copying is over, because the marks are what lead from an
  // original to its copy.
  while (!copier.undo.empty()) {
    const auto [word, previous] = copier.undo.pop();
    *word = previous;
  }
  qx_markClonePath(board, false);
  if (isGround) *isGround = copier.ground;
  return copy;
}
