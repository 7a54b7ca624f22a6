// Unions and disjointness over a vector of sets. Each propagator drops the sets that no longer matter.
#pragma once

#include "libfs/shapes.h"

inline constinit ProfileNode fsDisjointNProfile{"fsp_disjointN"}, fsUnionNProfile{"fsp_unionN"},
    fsPartitionProfile{"fsp_partition"};

// The sets are pairwise disjoint.
class FsDisjointNPropagator
    : public PropagatorOf<FsDisjointNPropagator, fsDisjointNProfile, SetVectorPropagator> {
 public:
  using PropagatorOf::PropagatorOf;

  void updateHeapRefs(bool collecting) override;
  PropagateResult propagate() override;

 private:
  FSetValue removedUnion_;  // Of the sets that have been dropped.
};

// The union of the sets is one more set. It is a chain of binary unions, whose inner results are constraints
// that the propagator keeps to itself: partial[i + 1] = partial[i] ∪ sets[i], and partial[0] is empty.
class FsUnionNPropagator : public PropagatorOf<FsUnionNPropagator, fsUnionNProfile, VectorSetPropagator> {
 public:
  FsUnionNPropagator(TermWord sets, TermWord total);

  void updateHeapRefs(bool collecting) override;
  PropagateResult propagate() override { return run(/*disjoint=*/false); }

 protected:
  PropagateResult run(bool disjoint);
  // Among the first `count`. False on a contradiction.
  bool dropEmptySets(int count);

 private:
  bool narrowChain(const FsViews& sets, FSetConstraint& total);

  HeapArray<FSetConstraint> partial_;
};

// The same for sets that are pairwise disjoint.
struct FsPartitionPropagator
    : PropagatorOf<FsPartitionPropagator, fsPartitionProfile, NonMonotonic<FsUnionNPropagator>> {
  using PropagatorOf::PropagatorOf;

  // The last link ends in the total, so its set stays until the chain has been narrowed.
  PropagateResult propagate() override {
    return dropEmptySets(sets_.size() - 1) ? run(/*disjoint=*/true) : PropFailed;
  }
};
