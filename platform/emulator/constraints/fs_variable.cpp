/*
 * Connects finite-set constraints to the generic variable machinery: storage, copying, wake-up
 * events and argument checks.
 */
#include "constraints/fs_variable.h"

template struct KindRules<FsKind>;

namespace {

// Tells the constraint that excludes nothing, which makes the term a set without narrowing it.
constexpr ArgExpectation::Declaration AsFiniteSet = {
    [](TermWord variable, ConstraintDefinition*) { return tellFSet(variable); }, nullptr};

}  // namespace

void initFiniteSets() {
  initSetValueOps();
  FsRules::install(VarKindFs);
}

// Adding 3 to {1 2}..{0#10}#{2#11} raises the minimum to 3 and wakes every list; with cardinality
// 4#5 the width stays 1 and only the Glb list wakes.
EventMask FsKind::eventsOfView(Snapshot before, const FSetConstraint& set) {
  const Snapshot now = snapshot(set);
  // The rules that watch the bounds read the cardinality too.
  if (now.cardWidth < before.cardWidth) return AllEventLists;
  return (now.knownIn > before.knownIn ? eventMaskOf(FsEvent::Glb) : NoEventLists) |
         (now.knownNotIn > before.knownNotIn ? eventMaskOf(FsEvent::Lub) : NoEventLists);
}

ConstrainedVariable* FsKind::make(FSetConstraint&& set) {
  ++statistics.fdVariables;
  return freeListNew<FsVariable>(set);
}

ConstrainedVariable* FsKind::duplicate(ConstrainedVariable* variable) {
  auto* copy = heapNew<FsVariable>(*from(variable));
  // Until this runs, both bounds still share their blocks with the original.
  copy->constraint.copyDescriptors();
  return copy;
}

// The word must satisfy isFSet, since the cast is unchecked. Callers get a copy they may narrow
// freely.
FSetConstraint fsConstraintOf(TermWord word) {
  if (qx_isFSetValue(word)) return FsKind::fromValue(word);
  return FsKind::constraintOf(static_cast<ConstrainedVariable*>(qx_varObject(word)));
}

ExpectResult ArgExpectation::expectFsVarEvent(TermWord term, FsEvent event) {
  const TermWord word = qx_deref(term);
  if (qx_isFSetValue(word)) return ExpectAccepted;
  return FsRules::isVariable(word) ? collect(term, eventMaskOf(event)) : refuse(term, AsFiniteSet);
}

ExpectResult ArgExpectation::expectFsValue(TermWord term) {
  return acceptIf(qx_isFSetValue(qx_deref(term)), term);
}
