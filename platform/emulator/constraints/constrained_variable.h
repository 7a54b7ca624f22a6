// What all constrained variables share: their event lists, and the rule for variables of an enclosing space.
//
// A local variable is changed in place, and freed when it is bound. A global one is never changed: its cell
// is trailed and overwritten, and if it is only narrowed, a new local variable takes its place there, with
// copies of the suspensions that see the current space. Threads are not copied, so wake first and replace
// afterwards.
#pragma once

#include <span>

#include "machine/statistics.h"
#include "machine/variable.h"

// A kind's lists beside the general one, which is woken by every change.
using EventLists = std::span<Low<SuspensionList>>;

// Bit k selects event list k.
using EventMask = uint32_t;
inline constexpr EventMask NoEventLists = 0;
inline constexpr EventMask AllEventLists = ~EventMask{0};

struct ConstrainedVariable : VarObject {
  explicit ConstrainedVariable(VarKind kind) : VarObject(kind, machine.currentBoard) {}

  static ConstrainedVariable* in(const TermWord* cell) {
    return static_cast<ConstrainedVariable*>(qx_varObject(*cell));
  }

  // Its place in the view table while a propagator runs; else 0.
  uint32_t viewEntry : 31 = 0;

  // It took over a local variable's suspensions while a script was replayed. They have not seen what the rest
  // of that script does to this variable.
  uint32_t hasAdopted : 1 = false;
};

// Whether a term, as qx_follow gives it, is a variable that may still become one of any kind.
inline bool isUnconstrained(TermWord term) {
  return qx_isRef(term) && qx_varStatus(qx_deref(term)) != VarStatus::Kinded;
}

// What imposing and printing a propagator need of a kind. Open records need neither.
struct ConstrainedKindOps {
  EventLists (*eventLists)(ConstrainedVariable* variable) = nullptr;
  void (*printConstraint)(qxostream& stream, ConstrainedVariable* variable) = nullptr;
};
inline ConstrainedKindOps constrainedKindOps[VarKindCt + 1];

// A variable during one operation. It is spent once the variable is bound or has changed its kind.
struct VariableHandle {
  VariableHandle(TermWord* cell, EventLists lists)
      : cell(cell), object(ConstrainedVariable::in(cell)), lists(lists), isLocal(qx_isLocalVar(cell)) {}

  // The selected event lists from the last to the first, then the general list.
  void wake(EventMask events, WakeMode mode) const {
    for (size_t index = lists.size(); index-- > 0;) {
      if ((events >> index & 1) != 0) wakeList(lists[index], mode);
    }
    wakeList(object->suspensions, mode);
  }

  // Wakes all lists for a binding to a value, unless that merely repeats a binding of the space's script.
  void wakeForBinding() const;

  // Overwrites the cell, and wakes nothing.
  void bindTo(TermWord term) const {
    if (isLocal) {
      qx_varDispose(object);
    } else {
      machine.trail.note(cell);
    }
    *cell = term;
  }

  // Binds the variable to the heir, whose lists receive its suspensions. An heir without event lists takes
  // them all on its general list.
  void giveWayTo(const VariableHandle& heir) const;

  TermWord* cell;
  ConstrainedVariable* object;
  EventLists lists;
  bool isLocal;

 private:
  void wakeList(Low<SuspensionList>& list, WakeMode mode) const {
    if (list) list = qx_wakeSuspensionList(list, object->home(), mode);
  }
};

// Wakes two variables that become one. The flags say whose constraint becomes stronger by that.
void wakeForUnification(const VariableHandle& x, bool narrowsX, const VariableHandle& y, bool narrowsY);

// Which of two variables stands for both afterwards; null when it takes a new local one.
const VariableHandle* chooseSurvivor(const VariableHandle& x, bool narrowsX, const VariableHandle& y,
                                     bool narrowsY);

// Makes a variable that is not of the told kind equal to a new variable or value of that kind.
BuiltinStatus constrainOtherVariable(TermWord* cell, TermWord constrained);

// Adds a propagator to the selected event lists of the variable in the cell. With none selected, or for a
// variable that has none, that is the general list.
void attachPropagator(PropagatorRecord* record, TermWord* cell, EventMask events);
