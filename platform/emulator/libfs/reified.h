// Relations whose truth is a 0/1 variable B.
#pragma once

#include "libfs/shapes.h"

inline constinit ProfileNode fsEqualRProfile{"fsp_equalR"}, fsIncludeRProfile{"fsp_includeR"},
    fsIsInRProfile{"fsp_isInR"}, fsBoundsProfile{"fsp_bounds"}, fsBoundsNProfile{"fsp_boundsN"};

// B = (X = Y)
struct FsEqualRPropagator : PropagatorOf<FsEqualRPropagator, fsEqualRProfile, SetSetBoolPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// B = (D ∈ S)
struct FsIncludeRPropagator : PropagatorOf<FsIncludeRPropagator, fsIncludeRProfile, SetIntBoolPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// B = (I ∈ S) for a fixed integer I.
struct FsIsInRPropagator : PropagatorOf<FsIsInRPropagator, fsIsInRProfile, SetBoolIntPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// Either set = fullSet, integer = fullInteger and flag = 1, or the set is empty and the other two are 0.
struct AllOrNothing {
  TermWord fullSet;
  TermWord set;
  int fullInteger;
  TermWord integer;
  TermWord flag;
};

// Any number of such choices. It forgets those that have been made.
class FsBoundsNPropagator : public PropagatorOf<FsBoundsNPropagator, fsBoundsNProfile> {
 public:
  explicit FsBoundsNPropagator(std::span<const AllOrNothing> choices)
      : choices_(HeapArray<AllOrNothing>::copyOf(choices)) {}

  void updateHeapRefs(bool collecting) override;
  TermWord getParameters() const override { return atoms::nil; }
  PropagateResult propagate() override;

 protected:
  HeapArray<AllOrNothing> choices_;
};

// A single choice.
class FsBoundsPropagator : public PropagatorOf<FsBoundsPropagator, fsBoundsProfile, FsBoundsNPropagator> {
 public:
  explicit FsBoundsPropagator(const AllOrNothing& choice) : PropagatorOf(std::span(&choice, 1)) {}

  TermWord getParameters() const override {
    return makeParameters(choices_[0].set, choices_[0].integer, choices_[0].flag);
  }
};
