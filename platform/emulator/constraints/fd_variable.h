// Finite-domain variables, and the boolean variables that stand for those whose domain is {0 1}.
//
// The domain of a finite-domain variable has at least two elements and is not {0 1}. When it becomes that,
// the object turns into a boolean variable in place, so the two share their first fields and differ by kind
// alone.
#pragma once

#include "constraints/finite_domain.h"
#include "constraints/kind_rules.h"

// What a propagator is woken by. Each event includes those before it.
enum class FdEvent { Determined, Bounds, Any };

// Any change determines it, so the general list is all it needs.
struct BoolVariable : ConstrainedVariable {
  BoolVariable() : ConstrainedVariable(VarKindBool) {}
};

struct FdVariable : ConstrainedVariable {
  enum List { BoundsList, DeterminedList, ListCount };

  explicit FdVariable(FiniteDomain&& domain) : ConstrainedVariable(VarKindFd), domain(std::move(domain)) {}

  FiniteDomain domain;
  Low<SuspensionList> lists[ListCount] = {nullptr, nullptr};
};

// The list on which a propagator waits for the event.
constexpr EventMask eventMaskOf(FdEvent event) {
  if (event == FdEvent::Any) return NoEventLists;
  return 1u << (event == FdEvent::Bounds ? FdVariable::BoundsList : FdVariable::DeterminedList);
}

// For a local variable whose domain has become {0 1}, and that has been woken for it.
void fdVarBecomeBool(FdVariable* variable);

struct FdKind {
  using Constraint = FiniteDomain;

  struct Snapshot {
    int size;
    int width;
  };

  static FiniteDomain copy(const FiniteDomain& domain) { return domain.copy(); }
  static FiniteDomain conjunction(const FiniteDomain& a, const FiniteDomain& b) { return a.intersection(b); }
  static FiniteDomain fromValue(TermWord value) {
    FiniteDomain domain;
    domain.initSingleton(qx_smallIntValue(value));
    return domain;
  }
  static bool isFailed(const FiniteDomain& domain) { return domain.isEmpty(); }
  static bool isValue(const FiniteDomain& domain) { return domain.isSingleton(); }
  static TermWord toValue(const FiniteDomain& domain) { return qx_makeSmallInt(domain.min()); }
  static bool admits(const FiniteDomain& domain, TermWord value) {
    return qx_isSmallInt(value) && domain.contains(qx_smallIntValue(value));
  }
  static void print(qxostream& stream, const FiniteDomain& domain);

  static Snapshot snapshot(const FiniteDomain& domain) { return {domain.size(), domain.width()}; }
  static bool hasChanged(Snapshot before, const FiniteDomain& domain) { return domain.size() < before.size; }
  static EventMask eventsOfView(Snapshot before, const FiniteDomain& domain) {
    return eventMaskOf(domain.width() < before.width ? FdEvent::Bounds : FdEvent::Any);
  }
  // A tell counts as a change of the bounds even when neither moved.
  static EventMask eventsOfTell(Snapshot, const FiniteDomain&) { return eventMaskOf(FdEvent::Bounds); }

  static bool owns(const VarObject* variable) {
    return variable->kind == VarKindFd || variable->kind == VarKindBool;
  }
  static FiniteDomain* storedIn(ConstrainedVariable* variable) {
    return variable->kind == VarKindFd ? &static_cast<FdVariable*>(variable)->domain : nullptr;
  }
  static const FiniteDomain& constraintOf(ConstrainedVariable* variable) {
    return variable->kind == VarKindFd ? static_cast<FdVariable*>(variable)->domain : BoolDomain;
  }
  static EventLists eventLists(ConstrainedVariable* variable) {
    return variable->kind == VarKindFd ? EventLists(static_cast<FdVariable*>(variable)->lists) : EventLists();
  }
  static ConstrainedVariable* make(FiniteDomain&& domain);
  static void store(ConstrainedVariable* variable, FiniteDomain&& domain);
  static void release(ConstrainedVariable* variable);
  static ConstrainedVariable* duplicate(ConstrainedVariable* variable);

 private:
  static inline const FiniteDomain BoolDomain{0, 1};
};

using FdRules = KindRules<FdKind>;
extern template struct KindRules<FdKind>;

// Makes the two kinds known to the machine.
void initFiniteDomains();

// The domain of the finite-domain or boolean variable that a dereferenced word holds; null for any other
// word.
inline const FiniteDomain* fdDomainOf(TermWord word) {
  if (!FdRules::isVariable(word)) return nullptr;
  return &FdKind::constraintOf(static_cast<ConstrainedVariable*>(qx_varObject(word)));
}

// Whether a dereferenced word is an integer that a domain can hold.
constexpr bool isFdInteger(TermWord word) {
  return qx_isSmallInt(word) && qx_smallIntValue(word) >= fdInf && qx_smallIntValue(word) <= fdSup;
}

// These tell a domain to any term: the given one, the full one, or {0 1}.
BuiltinStatus tellFd(TermWord term, const FiniteDomain& domain);
BuiltinStatus tellFd(TermWord term);
BuiltinStatus tellBool(TermWord term);
// Tells the complement of {excluded}, without making that domain unless the term is a variable of another
// kind.
BuiltinStatus tellFdWithout(TermWord term, int64_t excluded);
