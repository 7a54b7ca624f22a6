/*
 * Creates, narrows, copies and frees the variables behind finite domains, and tells domains to
 * terms. The functions of FdKind are the hooks that KindRules is instantiated with here, and the
 * tell functions pass through those rules. A domain that becomes {0 1} is kept as a kind without a
 * stored domain, so each hook looks at the kind first.
 */
#include "constraints/fd_variable.h"

template struct KindRules<FdKind>;

void initFiniteDomains() {
  FdRules::install(VarKindBool);
  FdRules::install(VarKindFd);
}

void fdVarBecomeBool(FdVariable* variable) {
  // Once the kind is boolean, eventLists() no longer offers these two lists, so propagators left
  // on them would not be found.
  for (const auto list : {FdVariable::DeterminedList, FdVariable::BoundsList}) {
    qx_moveSuspensions(variable->lists[list], variable->suspensions);
  }
  variable->kind = VarKindBool;
}

void FdKind::print(qxostream& stream, const FiniteDomain& domain) {
  stream << (domain.isBool() ? "{0#1}" : domain.toString());
}

ConstrainedVariable* FdKind::make(FiniteDomain&& domain) {
  ++statistics.fdVariables;
  if (domain.isBool()) return freeListNew<BoolVariable>();
  return freeListNew<FdVariable>(std::move(domain));
}

void FdKind::store(ConstrainedVariable* variable, FiniteDomain&& domain) {
  FiniteDomain* stored = storedIn(variable);
  if (!stored) return;
  // The caller may have narrowed the stored domain in place; releasing it then would free the
  // block still in use.
  if (stored != &domain) {
    stored->releaseDescriptor();
    *stored = std::move(domain);
  }
  if (stored->isBool()) fdVarBecomeBool(static_cast<FdVariable*>(variable));
}

void FdKind::release(ConstrainedVariable* variable) {
  if (variable->kind == VarKindBool) return qx_freeListFree(variable, sizeof(BoolVariable));
  storedIn(variable)->releaseDescriptor();
  freeListDelete(static_cast<FdVariable*>(variable));
}

ConstrainedVariable* FdKind::duplicate(ConstrainedVariable* variable) {
  if (variable->kind == VarKindBool) return heapNew<ConstrainedVariable>(*variable);
  auto* copy = heapNew<FdVariable>(std::move(*static_cast<FdVariable*>(variable)));
  // The move leaves both domains pointing at one block, so the copy needs its own.
  copy->domain.copyDescriptor();
  return copy;
}

BuiltinStatus tellFd(TermWord term, const FiniteDomain& domain) { return FdRules::tell(term, domain); }

BuiltinStatus tellFd(TermWord term) {
  return FdRules::isVariable(qx_deref(term)) ? StatusProceed : tellFd(term, {fdInf, fdSup});
}

BuiltinStatus tellBool(TermWord term) { return tellFd(term, {0, 1}); }

BuiltinStatus tellFdWithout(TermWord term, int64_t excluded) {
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(term, cell);
  if (qx_isValue(word))
    return isFdInteger(word) && qx_smallIntValue(word) != excluded ? StatusProceed : StatusFail;
  if (!FdRules::isVariable(word)) return tellFd(term, FiniteDomain(excluded, excluded).complement());
  // A copy is needed, because the constraint may be the shared BoolDomain or still be stored in
  // the variable. Removing 0 from {0 1} leaves {1}.
  FiniteDomain narrowed = FdKind::constraintOf(ConstrainedVariable::in(cell)).copy();
  narrowed.remove(excluded);
  return FdRules::tellVariable(cell, std::move(narrowed));
}
