// Relations between two or three sets.
#pragma once

#include "libfs/shapes.h"

inline constinit ProfileNode fsIntersectionProfile{"fsp_intersection"}, fsUnionProfile{"fsp_union"},
    fsDiffProfile{"fsp_diff"}, fsSubsumeProfile{"fsp_subsume"}, fsDisjointProfile{"fsp_disjoint"},
    fsDistinctProfile{"fsp_distinct"};

// X ∩ Y = Z
struct FsIntersectionPropagator
    : PropagatorOf<FsIntersectionPropagator, fsIntersectionProfile, SetSetSetPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// X ∪ Y = Z
struct FsUnionPropagator : PropagatorOf<FsUnionPropagator, fsUnionProfile, SetSetSetPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// X \ Y = Z
struct FsDiffPropagator : PropagatorOf<FsDiffPropagator, fsDiffProfile, SetSetSetPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// X ⊆ Y
struct FsSubsumePropagator : PropagatorOf<FsSubsumePropagator, fsSubsumeProfile, SetSetPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// X ∩ Y = ∅
struct FsDisjointPropagator : PropagatorOf<FsDisjointPropagator, fsDisjointProfile, SetSetPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// X ≠ Y
struct FsDistinctPropagator : PropagatorOf<FsDistinctPropagator, fsDistinctProfile, SetSetPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// One pass of the rules for X ∪ Y = Z.
bool narrowUnion(FSetConstraint& x, FSetConstraint& y, FSetConstraint& z);
