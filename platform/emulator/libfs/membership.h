// A set and an integer: membership, cardinality, and the smallest or largest member.
#pragma once

#include "libfs/shapes.h"

inline constinit ProfileNode fsIncludeProfile{"fsp_include"}, fsExcludeProfile{"fsp_exclude"},
    fsCardProfile{"fsp_card"}, fsIsInProfile{"fsp_isIn"}, fsMinProfile{"fsp_min"}, fsMaxProfile{"fsp_max"};

// D ∈ S
struct FsIncludePropagator : PropagatorOf<FsIncludePropagator, fsIncludeProfile, SetIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// D ∉ S
struct FsExcludePropagator : PropagatorOf<FsExcludePropagator, fsExcludeProfile, SetIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// D = |S|
struct FsCardPropagator : PropagatorOf<FsCardPropagator, fsCardProfile, SetIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// Binds B to true or false once it is known whether the fixed integer I is in S. It never narrows S.
struct FsIsInPropagator : PropagatorOf<FsIsInPropagator, fsIsInProfile, SetBoolIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// D = min S
struct FsMinPropagator : PropagatorOf<FsMinPropagator, fsMinProfile, SetIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// D = max S
struct FsMaxPropagator : PropagatorOf<FsMaxPropagator, fsMaxProfile, SetIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// Whether the integer is a member of the set, whatever becomes of the two; and whether it is none.
bool isSurelyIn(const FiniteDomain& integer, const FSetConstraint& set);
bool isSurelyOut(const FiniteDomain& integer, const FSetConstraint& set);
