// Running the propagators of one clause of a constructive disjunction at once, without the scheduler.
//
//   CdFrame frame;
//   const bool holds = tellFd(copy, domain) == StatusProceed && frame.propagateLocally();
//
// While a frame lives it catches every propagator that is woken. Frames nest, since a clause may hold a
// disjunction of its own, and each sees only what it has caught itself.
#pragma once

#include "machine/propagation.h"

class CdFrame {
 public:
  CdFrame();
  CdFrame(const CdFrame&) = delete;
  CdFrame& operator=(const CdFrame&) = delete;

  // The propagators that have not run go back to sleep.
  ~CdFrame();

  // Runs the caught propagators, and those that they wake, until none is left. False as soon as one fails.
  // The scratch memory of the running propagator does not outlast it.
  bool propagateLocally();

 private:
  PropagatorRecord* owner_ = currentPropagator;
  bool isNested_;
  bool wasInClause_;
  GlobalPropagatorQueue outerQueue_;
};
