/*
 * Diverts woken propagators into the global queue and runs them there on the spot. The constructor
 * saves the global state and the destructor restores it, so frames must end in reverse order.
 */
#include "constraints/cd_frame.h"

#include "constraints/propagator_base.h"
#include "support/diagnostics.h"

namespace {

void reportFailure(const Propagator* propagator) {
  qx_printStarLine();
  qx_printMessage("Propagator %s failed\n", propagatorToString(propagator).c_str());
}

}  // namespace

CdFrame::CdFrame()
    : isNested_(std::exchange(globalPropagationFlag, true)), wasInClause_(std::exchange(runsInClause, true)) {
  if (isNested_) std::swap(outerQueue_, globalPropagationQueue);
}

// The leftovers, such as those after a failure, lose their mark before the swap; afterwards the
// loop would empty the outer frame's queue.
CdFrame::~CdFrame() {
  while (!globalPropagationQueue.empty()) globalPropagationQueue.take()->clear(PropagatorFlag::Scheduled);
  if (isNested_) std::swap(outerQueue_, globalPropagationQueue);
  globalPropagationFlag = isNested_;
  runsInClause = wasInClause_;
  currentPropagator = owner_;
}

bool CdFrame::propagateLocally() {
  while (!globalPropagationQueue.empty()) {
    PropagatorRecord* record = globalPropagationQueue.take();
    const PropagateResult result = qx_runPropagator(record);
    // Reported before settling, which can destroy the propagator.
    if (result == PropFailed && machine.onToplevel()) reportFailure(record->propagator);
    qx_settlePropagator(record, result);
    if (result == PropFailed) return false;
  }
  return true;
}
