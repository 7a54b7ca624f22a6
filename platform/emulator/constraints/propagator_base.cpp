/*
 * Carries out what a running propagator asks for itself (replacing its routine, waiting for one
 * more variable, imposing another propagator) and prints propagators as text. The operations on
 * the running one go through currentPropagator, whose record stays in place while the routine in
 * it is exchanged. Variables noted for a new propagator gather in one shared list, which the next
 * spawn attaches and empties. Printing descends through nested parameter lists and stops at the
 * first term that it cannot show.
 */
#include "constraints/propagator_base.h"

#include <vector>

#include "gc/side_tables.h"
#include "machine/propagation.h"
#include "machine/unify.h"
#include "support/diagnostics.h"
#include "terms/printer.h"

namespace {

struct SpawnEntry {
  TermWord variable;
  EventMask events;
};

// Filled by addSpawnVar and drained by spawn. An entry belongs to whichever propagator is spawned
// next.
std::vector<SpawnEntry> spawnList;

// Parameters are vectors of vectors at most. The bound is for a stream that a program has made cyclic.
constexpr int MaxParameterDepth = 32;

// Answers false so that a caller can return the refusal directly.
bool refuseParameter(TermWord word) {
  QX_warning("Unexpected term found in argument list of propagator while printing %x, %x.", word,
             qx_tagOf(word));
  return false;
}

bool printParameters(qxostream& stream, TermWord list, int depth);

bool printParameter(qxostream& stream, TermWord term, int depth) {
  const TermWord word = qx_deref(term);
  // A variable that waits for a binding, such as the open tail of a stream, has no constraint to show.
  const bool isConstrained =
      qx_isVarObject(word) && constrainedKindOps[qx_varObject(word)->kind].printConstraint;
  if (qx_isFreeVar(word) || (qx_isVarObject(word) && !isConstrained)) {
    stream << '_';
  } else if (isConstrained) {
    auto* variable = static_cast<ConstrainedVariable*>(qx_varObject(word));
    constrainedKindOps[variable->kind].printConstraint(stream << qx_getVarPrintName(term), variable);
  } else if (qx_isPair(word) && depth < MaxParameterDepth) {
    // The parameters start at depth 0, so a pair met at depth 32 skips this branch and ends in
    // refuseParameter.
    if (!printParameters(stream << '[', word, depth + 1)) return false;
    stream << ']';
  } else if (qx_isProperRecord(word)) {
    const RecordView record(word);
    if (qx_isTuple(word)) stream << qx_literalPrintName(record.label()) << '/' << record.width();
  } else if (qx_isSmallInt(word)) {
    stream << qx_smallIntValue(word);
  } else if (qx_isFloat(word)) {
    stream.putDouble(qx_floatValue(word));
  } else if (qx_isLiteral(word) || qx_isFSetValue(word) || qx_isBigInt(word)) {
    qx_printTerm(word, stream);
  } else {
    return refuseParameter(word);
  }
  return true;
}

bool printParameters(qxostream& stream, TermWord list, int depth) {
  const ListShape shape = qx_checkList(list);
  list = qx_deref(list);
  // Counting up to the checked length, not looking for the end, makes the loop stop on a cyclic
  // list too.
  for (int index = 0; index < shape.length; ++index, list = qx_deref(qx_tail(list))) {
    if (index > 0) stream << ' ';
    if (!printParameter(stream, qx_head(list), depth)) return false;
  }
  // What is left after the counted pairs must be nil. The tail of a partial or cyclic list is
  // refused here, after its elements have been printed.
  return list == atoms::nil || refuseParameter(list);
}

}  // namespace

int nextOrderNumber() {
  static int lastOrder = 0;
  return ++lastOrder;
}

PropagatorRecord* makePropagatorRecord(Propagator* propagator) {
  ++statistics.propagatorsCreated;
  PropagatorRecord* record = PropagatorRecord::make(propagator, machine.currentBoard);
  record->set(PropagatorFlag::Scheduled, PropagatorFlag::Unified);
  if (!propagator->isMonotonic()) record->set(PropagatorFlag::NonMonotonic);
  return record;
}

PropagateResult replaceBy(Propagator* other) {
  PropagatorRecord* record = currentPropagator;
  // Suspensions refer to the record, not to the routine, so the exchange keeps them all valid.
  record->propagator = other;
  record->set(PropagatorFlag::Unified);
  if (!other->isMonotonic()) record->set(PropagatorFlag::NonMonotonic);
  return qx_runNestedPropagator(record);
}

PropagateResult replaceByEquality(TermWord a, TermWord b) {
  const BuiltinStatus status = qx_unifyTerms(a, b);
  if (status == StatusProceed || status == StatusFail)
    return status == StatusProceed ? PropEntailed : PropFailed;
  // The unification could not finish. The variables it noted for a suspension are dropped, and the
  // propagator asks for another run.
  machine.clearSuspensionVars();
  return PropScheduled;
}

bool suspendOnVar(TermWord term) {
  term = qx_follow(term);
  if (qx_isRef(term)) attachPropagator(currentPropagator, qx_refCell(term), NoEventLists);
  return qx_isRef(term);
}

bool addSpawnVar(FdEvent event, TermWord term) {
  term = qx_follow(term);
  if (qx_isRef(term)) spawnList.push_back({term, eventMaskOf(event)});
  return qx_isRef(term);
}

void spawn(Propagator* other) {
  PropagatorRecord* record = makePropagatorRecord(other);
  qx_addToLocalPropagation(machine.currentBoard, record);
  for (; !spawnList.empty(); spawnList.pop_back()) {
    // Followed again, because the variable may have been bound since it was noted. A determined
    // one is dropped.
    const TermWord variable = qx_follow(spawnList.back().variable);
    if (qx_isRef(variable)) attachPropagator(record, qx_refCell(variable), spawnList.back().events);
  }
}

void printPropagator(qxostream& stream, const Propagator* propagator) {
  if (!propagator->isMonotonic()) stream << propagator->getOrder() << '#';
  const ProfileNode* profile = propagator->getProfile();
  stream << '{' << (profile && profile->name ? profile->name : "") << ' ';
  // Without parameters the text is like {BIwidthC }. After a refusal the closing brace is left
  // out.
  if (printParameters(stream, propagator->getParameters(), 0)) stream << '}';
}

std::string propagatorToString(const Propagator* propagator) {
  StringOutStream stream;
  printPropagator(stream, propagator);
  return stream.take();
}
