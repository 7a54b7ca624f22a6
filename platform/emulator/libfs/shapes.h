// What the finite-set propagators share: base classes that hold the arguments, and the ends of a run.
//
// Arguments may be one and the same variable, and then their views share one constraint. So a rule that
// narrows one argument may have changed another behind its back, and a propagator may call itself entailed
// only after a pass that has seen the final state.
#pragma once

#include "constraints/fixpoint.h"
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
using SetBoolIntPropagator = TermsPropagator<3>;  // The set, the fixed integer and the truth, as printed.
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

// The sets, and one more that they are related to.
class VectorSetPropagator : public SetVectorPropagator {
 public:
  VectorSetPropagator(TermWord sets, TermWord set) : SetVectorPropagator(sets), set_(set) {}

  void updateHeapRefs(bool collecting) override {
    SetVectorPropagator::updateHeapRefs(collecting);
    collectField(set_);
  }
  TermWord getParameters() const override { return makeParameters(sets_, set_); }

 protected:
  TermWord set_;
};

inline int64_t slackOf(const FSetConstraint& set) { return set.slack(); }

// For rules at whose fixpoint a single undetermined argument has been told all that the others imply.
PropagateResult leaveWhileTwoAreOpen(auto&... views) {
  int open = 0;
  ((open += views.leave()), ...);
  return open >= 2 ? PropSleep : PropEntailed;
}
