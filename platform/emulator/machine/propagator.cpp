/*
 * Runs a propagator and carries its record through the consequences. The caller runs the record
 * first, then passes the result to qx_settlePropagator, which puts it to sleep, wakes it again or
 * retires it. The record outlives its propagator, so suspension lists can still hold it and see
 * that it is dead.
 */
#include "machine/propagator.h"

#include "machine/cpi_heap.h"
#include "machine/machine.h"
#include "machine/propagation.h"
#include "machine/stability.h"
#include "machine/statistics.h"

namespace {

[[gnu::cold]] PropagateResult runMeasured(Propagator* propagator) {
  ProfileNode* node = propagator->getProfile();
  if (!node) return propagator->propagate();
  const ProfiledRun run(node);
  return propagator->propagate();
}

void retire(PropagatorRecord* record) {
  std::exchange(record->propagator, nullptr)->destroy();
  record->set(PropagatorFlag::Dead);
  // Balances the increment in make, on the board that the record's board resolves to by now.
  --record->board->resolved()->threadCount;
  // Comes last: the stability test asks a live record for its propagator's parameters, and that
  // pointer is null by now.
  if (record->has(PropagatorFlag::WaitsOutside)) qx_wakeStableSpaces(record->board);
}

}  // namespace

PropagatorRecord* PropagatorRecord::make(Propagator* propagator, Board* board) {
  ++board->threadCount;
  return heapNew<PropagatorRecord>(Flags<PropagatorFlag>{}, propagator, board);
}

PropagateResult qx_runPropagator(PropagatorRecord* record) {
  cpiHeap.reset();
  return qx_runNestedPropagator(record);
}

PropagateResult qx_runNestedPropagator(PropagatorRecord* record) {
  currentPropagator = record;
  ++statistics.propagatorsInvoked;
  return machine.profiling ? runMeasured(record->propagator) : record->propagator->propagate();
}

void qx_settlePropagator(PropagatorRecord* record, PropagateResult result) {
  switch (result) {
    case PropSleep: return record->clear(PropagatorFlag::Scheduled, PropagatorFlag::Unified);
    case PropEntailed:
    case PropFailed: return retire(record);
    // Unified stays set for the next run, unlike after a sleep. Scheduled is set again only if the
    // wake-up queues the record.
    default: record->clear(PropagatorFlag::Scheduled); qx_wakePropagator(record, machine.currentBoard, false);
  }
}

// Must be asked for before a failed run is settled, since retiring destroys the propagator.
TermWord qx_propagatorFailureReason(const Propagator* propagator) {
  const ProfileNode* node = propagator->getProfile();
  return qx_makeTuple(atoms::apply,
                      {node ? qx_atomFromString(node->name) : atoms::empty, propagator->getParameters()});
}
