// Telling, narrowing, binding and unifying, written once for every kind of variable whose constraint is a
// value with a conjunction. A kind is a class of static members; FdKind in fd_variable.h is the model.
#pragma once

#include <concepts>
#include <utility>

#include "constraints/constrained_variable.h"
#include "gc/copy.h"

template <class Kind>
concept ConstraintKind = requires(typename Kind::Constraint constraint,
                                  const typename Kind::Constraint& known, typename Kind::Snapshot before,
                                  ConstrainedVariable* variable, TermWord value) {
  // The constraint. A default one must be cheap to make, and none has a destructor.
  { Kind::copy(known) } -> std::same_as<typename Kind::Constraint>;
  { Kind::conjunction(known, known) } -> std::same_as<typename Kind::Constraint>;
  { Kind::fromValue(value) } -> std::same_as<typename Kind::Constraint>;
  { Kind::isFailed(known) } -> std::same_as<bool>;
  { Kind::isValue(known) } -> std::same_as<bool>;
  { Kind::toValue(known) } -> std::same_as<TermWord>;
  { Kind::admits(known, value) } -> std::same_as<bool>;  // The value may be any determined term.

  // Changes, and the event lists that they wake when a view or a tell makes them.
  { Kind::snapshot(known) } -> std::same_as<typename Kind::Snapshot>;
  { Kind::hasChanged(before, known) } -> std::same_as<bool>;
  { Kind::eventsOfView(before, known) } -> std::same_as<EventMask>;
  { Kind::eventsOfTell(before, known) } -> std::same_as<EventMask>;

  // The variable.
  { Kind::owns(variable) } -> std::same_as<bool>;
  { Kind::constraintOf(variable) } -> std::same_as<const typename Kind::Constraint&>;
  {
    Kind::storedIn(variable)
    } -> std::same_as<typename Kind::Constraint*>;  // Null when it has none to narrow.
  { Kind::eventLists(variable) } -> std::same_as<EventLists>;
  { Kind::make(std::move(constraint)) } -> std::same_as<ConstrainedVariable*>;
  Kind::store(variable, std::move(constraint));  // The constraint may be the variable's own.
  Kind::release(variable);                       // Frees the object and its constraint, not its lists.
  {
    Kind::duplicate(variable)
    } -> std::same_as<ConstrainedVariable*>;  // For the collector; shares the lists.
  Kind::print(standardOutput(), known);
};

template <ConstraintKind Kind>
struct KindRules {
  using Constraint = typename Kind::Constraint;

  // Whether a dereferenced word is a variable of the kind.
  static bool isVariable(TermWord word) { return qx_isVarObject(word) && Kind::owns(qx_varObject(word)); }

  static VariableHandle handle(TermWord* cell) {
    return {cell, Kind::eventLists(ConstrainedVariable::in(cell))};
  }

  // A new variable of the current space, or the value if the constraint leaves only one.
  static TermWord makeTerm(Constraint&& constraint) {
    if (Kind::isValue(constraint)) return Kind::toValue(constraint);
    return qx_makeCell(Kind::make(std::move(constraint))->word());
  }

  // Gives the variable in the cell a stronger constraint, which has not failed, and wakes the events.
  static void narrow(TermWord* cell, Constraint&& narrowed, EventMask events) {
    const VariableHandle variable = handle(cell);
    if (Kind::isValue(narrowed)) {
      const TermWord value = Kind::toValue(narrowed);
      variable.wake(AllEventLists, WakeMode::Narrowing);
      return variable.bindTo(value);
    }
    variable.wake(events, WakeMode::Narrowing);
    replace(variable, std::move(narrowed));
  }

  // The same for a stronger constraint that does not determine the variable, and that wakes nothing.
  static void narrowUnseen(TermWord* cell, Constraint&& narrowed) {
    replace(handle(cell), std::move(narrowed));
  }

  // For any term. A failure changes nothing. A future or a distributed variable may give any status.
  static BuiltinStatus tell(TermWord term, const Constraint& told) {
    if (Kind::isFailed(told)) return StatusFail;
    TermWord* cell = nullptr;
    const TermWord word = qx_deref(term, cell);
    if (qx_isValue(word)) return Kind::admits(told, word) ? StatusProceed : StatusFail;
    if (!isVariable(word)) return constrainOtherVariable(cell, makeTerm(Kind::copy(told)));

    const Constraint& known = Kind::constraintOf(ConstrainedVariable::in(cell));
    return tellVariable(cell, Kind::conjunction(known, told));
  }

  // The rest of a tell to a variable of the kind, with the conjunction of its constraint and the told one.
  static BuiltinStatus tellVariable(TermWord* cell, Constraint&& narrowed) {
    if (Kind::isFailed(narrowed)) return StatusFail;
    const auto before = Kind::snapshot(Kind::constraintOf(ConstrainedVariable::in(cell)));
    if (Kind::hasChanged(before, narrowed))
      narrow(cell, std::move(narrowed), Kind::eventsOfTell(before, narrowed));
    return StatusProceed;
  }

  // Fills the machine's row for a kind of variable object. Its gcRecurse stays null.
  static void install(VarKind kind) {
    varKindOps(kind) = {valid, bind, unify, dispose, print, suspCount, copy, nullptr};
    constrainedKindOps[kind] = {Kind::eventLists, printConstraint};
  }

 private:
  static void replace(const VariableHandle& variable, Constraint&& narrowed) {
    if (variable.isLocal) return Kind::store(variable.object, std::move(narrowed));
    variable.giveWayTo(handle(qx_refCell(makeTerm(std::move(narrowed)))));
  }

  static ConstrainedVariable* from(VarObject* variable) {
    return static_cast<ConstrainedVariable*>(variable);
  }

  static bool valid(VarObject* variable, TermWord value) {
    return Kind::admits(Kind::constraintOf(from(variable)), qx_deref(value));
  }

  // A value may hold the variable itself, which the test must then see bound to it.
  static bool admitsInPlace(VarObject* variable, TermWord* cell, TermWord value) {
    const TermWord unbound = std::exchange(*cell, value);
    const bool admits = valid(variable, value);
    *cell = unbound;
    return admits;
  }

  // A tentative binding needs no care here: nothing is woken in a shallow guard.
  static BuiltinStatus bind(VarObject* object, TermWord* cell, TermWord value, bool /*tentative*/) {
    if (!admitsInPlace(object, cell, value)) return StatusFail;
    const VariableHandle variable = handle(cell);
    variable.wakeForBinding();
    variable.bindTo(value);
    return StatusProceed;
  }

  static BuiltinStatus unify(VarObject* /*object*/, TermWord* cell, TermWord* otherCell, bool /*tentative*/) {
    if (!isVariable(*otherCell)) return StatusFail;
    const VariableHandle x = handle(cell);
    const VariableHandle y = handle(otherCell);
    const auto beforeX = Kind::snapshot(Kind::constraintOf(x.object));
    const auto beforeY = Kind::snapshot(Kind::constraintOf(y.object));
    Constraint both = Kind::conjunction(Kind::constraintOf(x.object), Kind::constraintOf(y.object));
    if (Kind::isFailed(both)) return StatusFail;

    const bool narrowsX = Kind::hasChanged(beforeX, both);
    const bool narrowsY = Kind::hasChanged(beforeY, both);
    wakeForUnification(x, narrowsX, y, narrowsY);
    const VariableHandle* survivor = Kind::isValue(both) ? nullptr : chooseSurvivor(x, narrowsX, y, narrowsY);
    if (survivor) {
      if (survivor->isLocal) Kind::store(survivor->object, std::move(both));
      (survivor == &x ? y : x).giveWayTo(handle(survivor->cell));
      return StatusProceed;
    }
    const TermWord result = makeTerm(std::move(both));
    for (const VariableHandle* variable : {&x, &y}) {
      qx_isValue(result) ? variable->bindTo(result) : variable->giveWayTo(handle(qx_refCell(result)));
    }
    return StatusProceed;
  }

  static void dispose(VarObject* variable) {
    if (variable->suspensions) qx_disposeSuspensionList(variable->suspensions);
    for (SuspensionList* list : Kind::eventLists(from(variable))) {
      if (list) qx_disposeSuspensionList(list);
    }
    Kind::release(from(variable));
  }

  static void printConstraint(qxostream& stream, ConstrainedVariable* variable) {
    Kind::print(stream, Kind::constraintOf(variable));
  }

  static void print(qxostream& stream, const char* name, VarObject* variable, int /*depth*/) {
    printConstraint(stream << name, from(variable));
  }

  static int suspCount(VarObject* variable) {
    int count = qx_suspensionListCount(variable->suspensions);
    for (const SuspensionList* list : Kind::eventLists(from(variable))) count += qx_suspensionListCount(list);
    return count;
  }

  static VarObject* copy(VarObject* variable) {
    ConstrainedVariable* duplicate = Kind::duplicate(from(variable));
    for (Low<SuspensionList>& list : Kind::eventLists(duplicate)) {
      if (list) list = qx_gcSuspensionList(list);
    }
    return duplicate;
  }
};
