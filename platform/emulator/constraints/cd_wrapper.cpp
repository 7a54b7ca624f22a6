/*
 * Runs a wrapped propagator through a private shadow record and turns its outcome into changes of
 * the clause's control. Until the clause is committed, failure drops it and entailment counts it
 * down.
 */
#include "constraints/cd_wrapper.h"

void countDownClause(TermWord control) {
  // A control of 0..5 becomes 0..4; one without a domain is left alone.
  if (const FiniteDomain* domain = fdDomainOf(qx_deref(control))) tellFd(control, {fdInf, domain->max() - 1});
}

bool dropClause(TermWord control) { return tellFd(control, {ClauseDropped, ClauseDropped}) == StatusProceed; }

CdWrapper::CdWrapper(Propagator* wrapped, TermWord control)
    : control_(control), shadow_(PropagatorRecord::make(wrapped, machine.currentBoard)) {
  shadow_->set(PropagatorFlag::Scheduled, PropagatorFlag::Unified);
}

void CdWrapper::updateHeapRefs(bool /*collecting*/) {
  // Being in no list or queue, the shadow must be updated from here.
  shadow_ = qx_gcPropagator(shadow_);
  collectField(control_);
}

PropagateResult CdWrapper::propagate() {
  if (controlIs(control_, ClauseCommitted)) return unwrap();
  // A dropped clause takes the failure path too: the shadow is settled, telling 0 again succeeds,
  // and the wrapper ends as entailed.
  const PropagateResult result = controlIs(control_, ClauseDropped) ? PropFailed : runWrapped();
  if (result == PropSleep) shadow_->clear(PropagatorFlag::Unified);
  if (result == PropSleep || result == PropScheduled) return result;

  qx_settlePropagator(shadow_, result);
  if (result == PropFailed) return dropClause(control_) ? PropEntailed : PropFailed;
  countDownClause(control_);
  return PropEntailed;
}

PropagateResult CdWrapper::runWrapped() {
  PropagatorRecord* own = currentPropagator;
  if (isUnifyFlagged()) shadow_->set(PropagatorFlag::Unified);
  const bool wasInClause = std::exchange(runsInClause, true);
  const PropagateResult result = qx_runPropagator(shadow_);
  runsInClause = wasInClause;
  // Running the shadow may change currentPropagator, which must name the wrapper's record again
  // for what follows.
  currentPropagator = own;
  return result;
}

// The two change records, so retiring the shadow record destroys the wrapper.
PropagateResult CdWrapper::unwrap() {
  Propagator* wrapped = std::exchange(shadow_->propagator, this);
  qx_settlePropagator(shadow_, PropEntailed);
  return replaceBy(wrapped);
}
