#include "constraints/constrained_variable.h"

#include "machine/stability.h"
#include "machine/unify.h"

namespace {

// A script repeats what the space did before, so those who waited for a global variable then have seen it.
bool hasUnseenChange(const VariableHandle& variable) {
  if (variable.isLocal || !machine.installingScript) return true;
  const bool hasAdopted = variable.object->hasAdopted;
  variable.object->hasAdopted = false;
  return hasAdopted;
}

void moveList(Low<SuspensionList>& list, Low<SuspensionList>& target, const VariableHandle& heir) {
  if (!list) return;
  if (!heir.isLocal) {
    if (machine.installingScript) heir.object->hasAdopted = true;
    for (const SuspensionList* node = list; node; node = node->next) {
      qx_registerOuterSuspension(node->entry, heir.object->home());
    }
  }
  qx_moveSuspensions(std::exchange(list, nullptr), target);
}

void copyList(const SuspensionList* list, Low<SuspensionList>& target, const VariableHandle& source) {
  if (!list) return;
  Board* home = source.object->home();
  target = qx_mergeSuspensionLists(target, list, home);
  if (!machine.installingScript || !source.object->hasAdopted) return;
  // The variable was not woken, so the threads that it adopted are still here.
  for (; list; list = list->next) {
    const Suspension entry = list->entry;
    if (entry.isThread() && !entry.isDead() && entry.board()->isBelow(home) == Relation::UnderCurrent) {
      qx_addSuspension(target, entry);
    }
  }
}

// The cell may be a field that references point at, so a local variable keeps it: the variable that took its
// place moves in, and the cell that it was made in refers to it there.
void settleInCell(TermWord* cell) {
  TermWord* made = qx_refCell(*cell);
  *cell = *made;
  *made = qx_makeRef(cell);
}

}  // namespace

void VariableHandle::wakeForBinding() const {
  if (hasUnseenChange(*this)) wake(AllEventLists, WakeMode::Narrowing);
}

void VariableHandle::giveWayTo(const VariableHandle& heir) const {
  const auto handOver = [&](Low<SuspensionList>& list, Low<SuspensionList>& target) {
    isLocal ? moveList(list, target, heir) : copyList(list, target, *this);
  };
  handOver(object->suspensions, heir.object->suspensions);
  for (size_t index = 0; index < lists.size(); ++index) {
    handOver(lists[index], heir.lists.empty() ? heir.object->suspensions : heir.lists[index]);
  }
  bindTo(qx_makeRef(heir.cell));
}

void wakeForUnification(const VariableHandle& x, bool narrowsX, const VariableHandle& y, bool narrowsY) {
  const auto wake = [&](const VariableHandle& variable, bool narrows) {
    // The equation of a global variable with its local stand-in is replayed whenever the space is entered.
    const bool mustWake = !machine.installingScript || (x.isLocal && y.isLocal) ||
                          (narrows && (x.isLocal == y.isLocal || hasUnseenChange(variable)));
    if (mustWake) variable.wake(AllEventLists, WakeMode::Binding);
  };
  wake(x, narrowsX);
  wake(y, narrowsY);
}

const VariableHandle* chooseSurvivor(const VariableHandle& x, bool narrowsX, const VariableHandle& y,
                                     bool narrowsY) {
  if (x.isLocal && y.isLocal) return x.cell < y.cell ? &y : &x;  // The older one.
  // A global variable that learns nothing stays, so that nothing goes on the trail.
  if (x.isLocal) return narrowsY ? &x : &y;
  if (y.isLocal) return narrowsX ? &y : &x;
  return nullptr;
}

BuiltinStatus constrainOtherVariable(TermWord* cell, TermWord constrained) {
  const bool keepsCell = qx_isRef(constrained) && qx_isLocalVar(cell);
  if (qx_isFreeVar(*cell)) {
    qx_bindFreeVar(cell, constrained);
  } else if (VarObject* simple = qx_varObjectOfKind(*cell, VarKindSimple)) {
    qx_bindVarObject(simple, cell, constrained);
  } else {
    return qx_unifyTerms(qx_makeRef(cell), constrained);
  }
  if (keepsCell) settleInCell(cell);
  return StatusProceed;
}

void attachPropagator(PropagatorRecord* record, TermWord* cell, EventMask events) {
  const auto eventLists =
      qx_isVarObject(*cell) ? constrainedKindOps[qx_varObject(*cell)->kind].eventLists : nullptr;
  const EventLists lists = eventLists ? eventLists(ConstrainedVariable::in(cell)) : EventLists();
  if (lists.empty() || events == NoEventLists) {
    qx_varAddSuspension(cell, record);
    return;
  }
  for (size_t index = 0; index < lists.size(); ++index) {
    if ((events >> index & 1) != 0) qx_addSuspension(lists[index], record);
  }
  qx_registerOuterSuspension(record, qx_varObject(*cell)->home());
}
