// Monitors tie a set to a stream of its members, or of its non-members, in the order in which they become
// known.
//
// The stream works both ways. What the program puts on it is told to the set, and ending it says that there
// is nothing more. The monitor itself ends it when the set is determined.
#pragma once

#include "constraints/stream_view.h"
#include "libfs/shapes.h"

inline constinit ProfileNode fsMonitorInProfile{"fsp_monitorIn"}, fsMonitorOutProfile{"fsp_monitorOut"};

class SetMonitor : public Propagator {
 public:
  SetMonitor(TermWord set, TermWord stream) : set_(set), stream_(stream) {}

  void updateHeapRefs(bool collecting) override;
  TermWord getParameters() const override { return makeParameters(set_, stream_.tail()); }

 protected:
  PropagateResult monitor(bool in);

 private:
  bool readStream(FSetConstraint& set, bool in);
  PropagateResult writeStream(const FSetValue& known, bool isComplete);
  bool writeSome(FSetValue& elements, TermWord& tail, int& budget);

  // The most elements that one run writes.
  static constexpr int Batch = 16384;

  FSetValue reported_;  // What the stream holds so far.
  FSetValue waiting_;   // What is known and not yet on the stream.
  // The same, oldest first, as a set value for each run that found more. A run writes one after the other.
  TermWord generations_ = atoms::nil;
  TermWord set_;
  StreamView stream_;
};

struct FsMonitorInPropagator : PropagatorOf<FsMonitorInPropagator, fsMonitorInProfile, SetMonitor> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override { return monitor(/*in=*/true); }
};

struct FsMonitorOutPropagator : PropagatorOf<FsMonitorOutPropagator, fsMonitorOutProfile, SetMonitor> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override { return monitor(/*in=*/false); }
};
