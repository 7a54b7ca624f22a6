// The order of the members within a set and between sets.
#pragma once

#include "libfs/shapes.h"

inline constinit ProfileNode fsConvexProfile{"fsp_convex"}, fsSeqProfile{"fsp_seq"},
    fsMatchProfile{"fsp_match"}, fsMinNProfile{"fsp_minN"}, fsMaxNProfile{"fsp_maxN"};

// The set has no holes.
struct FsConvexPropagator : PropagatorOf<FsConvexPropagator, fsConvexProfile, SetPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// Each member of a set is smaller than every member of the sets after it.
struct FsSeqPropagator : PropagatorOf<FsSeqPropagator, fsSeqProfile, SetVectorPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override;
};

// Ascending integers that are consecutive members of a set, reaching to its lower end, its upper end or both.
// From such an end inwards, the members are matched to the integers as they become known.
class SetIntVectorPropagator : public Propagator {
 public:
  SetIntVectorPropagator(TermWord set, TermWord integers)
      : set_(set), integers_(makeTermArray(integers)), last_(integers_.size() - 1) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(set_, integers_); }
  TermWord getParameters() const override { return makeParameters(set_, integers_); }

 protected:
  enum class Ends { Lower, Upper, Both };

  PropagateResult match(Ends ends);

 private:
  bool keepAscending(const FdViews& integers) const;
  bool narrowSet(FSetConstraint& set, const FdViews& integers, Ends ends) const;
  bool matchFromBelow(const FSetConstraint& set, const FdViews& integers);
  bool matchFromAbove(const FSetConstraint& set, const FdViews& integers);

  TermWord set_;
  TermArray integers_;
  bool isFirstRun_ = true;
  // The integers first_..last_ are unmatched, and their members lie strictly between low_ and high_.
  int first_ = 0;
  int last_;
  int low_ = 0;
  int high_ = 0;
};

// The integers are all the members of the set.
struct FsMatchPropagator : PropagatorOf<FsMatchPropagator, fsMatchProfile, SetIntVectorPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override { return match(Ends::Both); }
};

// They are its smallest members.
struct FsMinNPropagator : PropagatorOf<FsMinNPropagator, fsMinNProfile, SetIntVectorPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override { return match(Ends::Lower); }
};

// They are its largest members.
struct FsMaxNPropagator : PropagatorOf<FsMaxNPropagator, fsMaxNProfile, SetIntVectorPropagator> {
  using PropagatorOf::PropagatorOf;
  PropagateResult propagate() override { return match(Ends::Upper); }
};
