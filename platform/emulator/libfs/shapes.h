// What the finite-set propagators share: base classes that hold the arguments, and the ends of a run.
//
// Arguments may be one and the same variable, and then their views share one constraint. So a rule that
// narrows one argument may have changed another behind its back, and a propagator may call itself entailed
// only after a pass that has seen the final state.
#pragma once

#include "constraints/fs_view.h"
#include "constraints/propagator_base.h"

// A fixed number of terms, which are also the parameters.
template <size_t Count>
class TermsPropagator : public Propagator {
 public:
  explicit TermsPropagator(std::same_as<TermWord> auto... terms) : terms_{terms...} {
    static_assert(sizeof...(terms) == Count);
  }

  void updateHeapRefs(bool /*collecting*/) override {
    for (TermWord& term : terms_) collectField(term);
  }
  TermWord getParameters() const override { return qx_makeList(terms_); }

 protected:
  TermWord terms_[Count];
};

// Each is named for its arguments in their order. A fixed integer is a term like any other.
using SetPropagator = TermsPropagator<1>;
using SetIntPropagator = TermsPropagator<2>;
using SetSetPropagator = TermsPropagator<2>;
using SetIntBoolPropagator = TermsPropagator<3>;
using SetSetBoolPropagator = TermsPropagator<3>;
using SetSetSetPropagator = TermsPropagator<3>;

class SetVectorPropagator : public Propagator {
 public:
  explicit SetVectorPropagator(TermWord sets) : sets_(makeTermArray(sets)) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(sets_); }
  TermWord getParameters() const override { return makeParameters(sets_); }

 protected:
  TermArray sets_;
};

// A measure of what is still open in some views. A pass that leaves it as it was has changed nothing.
inline int64_t slackOf(const FSetConstraint& set) { return set.slack(); }
inline int64_t slackOf(const FsVarView& set) { return set->slack(); }
inline int64_t slackOf(const FdVarView& integer) { return integer->size(); }
inline int64_t slackOf(const FsViews& sets) {
  int64_t slack = 0;
  for (const FsVarView& set : sets) slack += set->slack();
  return slack;
}

// Repeats a pass until it leaves the views unchanged. False as soon as the pass is.
bool untilStable(auto pass, const auto&... views) {
  for (int64_t before = (slackOf(views) + ...); pass();) {
    const int64_t after = (slackOf(views) + ...);
    if (after == before) return true;
    before = after;
  }
  return false;
}

// For rules at whose fixpoint a single undetermined argument has been told all that the others imply.
PropagateResult leaveWhileTwoAreOpen(auto&... views) {
  int open = 0;
  ((open += views.leave()), ...);
  return open >= 2 ? PropSleep : PropEntailed;
}
