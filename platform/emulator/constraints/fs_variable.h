// Finite-set variables. The constraint of one is neither failed nor determined.
#pragma once

#include "constraints/expectation.h"
#include "constraints/fset_constraint.h"
#include "constraints/kind_rules.h"

struct FsVariable : ConstrainedVariable {
  enum List { GlbList, LubList, ValueList, ListCount };

  explicit FsVariable(const FSetConstraint& constraint)
      : ConstrainedVariable(VarKindFs), constraint(constraint) {}

  FSetConstraint constraint;
  Low<SuspensionList> lists[ListCount] = {nullptr, nullptr, nullptr};
};

// The lists on which a propagator waits for the event.
constexpr EventMask eventMaskOf(FsEvent event) {
  switch (event) {
    case FsEvent::Glb: return 1u << FsVariable::GlbList;
    case FsEvent::Lub: return 1u << FsVariable::LubList;
    case FsEvent::Value: return 1u << FsVariable::ValueList;
    case FsEvent::GlbAndLub: return 1u << FsVariable::GlbList | 1u << FsVariable::LubList;
    default: return NoEventLists;
  }
}

struct FsKind {
  using Constraint = FSetConstraint;

  struct Snapshot {
    bool operator==(const Snapshot&) const = default;

    int knownIn;
    int knownNotIn;
    int cardWidth;
  };

  static FSetConstraint copy(const FSetConstraint& set) { return set; }
  static FSetConstraint conjunction(const FSetConstraint& a, const FSetConstraint& b) {
    return a.conjunction(b);
  }
  static FSetConstraint fromValue(TermWord value) { return FSetConstraint(qx_fsetValue(value)); }
  static bool isFailed(const FSetConstraint& set) { return set.isFailed(); }
  static bool isValue(const FSetConstraint& set) { return set.isValue(); }
  static TermWord toValue(const FSetConstraint& set) { return qx_makeFSetValue(set.glb()); }
  static bool admits(const FSetConstraint& set, TermWord value) {
    return qx_isFSetValue(value) && set.valid(qx_fsetValue(value));
  }
  static void print(qxostream& stream, const FSetConstraint& set) { stream << set.toString(); }

  static Snapshot snapshot(const FSetConstraint& set) {
    return {set.knownIn(), set.knownNotIn(), set.cardMax() - set.cardMin()};
  }
  static bool hasChanged(Snapshot before, const FSetConstraint& set) { return before != snapshot(set); }
  static EventMask eventsOfView(Snapshot before, const FSetConstraint& set);
  // A tell counts as a change of both bounds, whatever it changed.
  static EventMask eventsOfTell(Snapshot, const FSetConstraint&) { return eventMaskOf(FsEvent::GlbAndLub); }

  static bool owns(const VarObject* variable) { return variable->kind == VarKindFs; }
  static FSetConstraint* storedIn(ConstrainedVariable* variable) { return &from(variable)->constraint; }
  static const FSetConstraint& constraintOf(ConstrainedVariable* variable) {
    return from(variable)->constraint;
  }
  static EventLists eventLists(ConstrainedVariable* variable) { return from(variable)->lists; }
  static ConstrainedVariable* make(FSetConstraint&& set);
  static void store(ConstrainedVariable* variable, FSetConstraint&& set) { from(variable)->constraint = set; }
  static void release(ConstrainedVariable* variable) { freeListDelete(from(variable)); }
  static ConstrainedVariable* duplicate(ConstrainedVariable* variable);

 private:
  static FsVariable* from(ConstrainedVariable* variable) { return static_cast<FsVariable*>(variable); }
};

using FsRules = KindRules<FsKind>;
extern template struct KindRules<FsKind>;

// Makes set values and set variables known to the machine.
void initFiniteSets();

// Tells a constraint to any term.
inline BuiltinStatus tellFSet(TermWord term, const FSetConstraint& set = {}) {
  return FsRules::tell(term, set);
}

// Whether a dereferenced word is a set value or a set variable, and what is known about such a word.
inline bool isFSet(TermWord word) { return qx_isFSetValue(word) || FsRules::isVariable(word); }
FSetConstraint fsConstraintOf(TermWord word);
