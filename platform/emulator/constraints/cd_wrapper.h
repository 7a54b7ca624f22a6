// The constraints of one clause of a constructive disjunction, and the control variable that they report to.
//
// The control of a clause with c constraints starts as 0..c+2. Each constraint that is told or entailed
// lowers its maximum by one, so 2 means that the clause has nothing left to check. It is bound to 0 when the
// clause is dropped, and to 1 when it is committed.
#pragma once

#include "constraints/propagator_base.h"

inline constexpr int ClauseDropped = 0;
inline constexpr int ClauseCommitted = 1;
inline constexpr int ClauseFulfilled = 2;

inline bool controlIs(TermWord control, int state) { return qx_deref(control) == qx_makeSmallInt(state); }

// One more constraint of the clause holds.
void countDownClause(TermWord control);

// False when it is too late for that, as for a committed clause.
bool dropClause(TermWord control);

// Runs a propagator on behalf of a clause: its failure drops the clause and spares the space. Once the clause
// is committed, the propagator takes the wrapper's place.
//
//   call.impose(new CdWrapper(new SomePropagator(...), control));
//
// The checks must have collected the propagator's variables, and the control for its bounds. The propagator
// may replace itself, but it must not spawn others or wait for further variables.
class CdWrapper : public Propagator {
 public:
  CdWrapper(Propagator* wrapped, TermWord control);

  size_t sizeOf() const override { return sizeof(CdWrapper); }
  void updateHeapRefs(bool collecting) override;
  PropagateResult propagate() override;
  TermWord getParameters() const override { return atoms::nil; }
  ProfileNode* getProfile() const override { return nullptr; }

 private:
  PropagateResult runWrapped();
  PropagateResult unwrap();

  TermWord control_;

  // The record of the wrapped propagator. It is in no list and no queue.
  Low<PropagatorRecord> shadow_;
};
