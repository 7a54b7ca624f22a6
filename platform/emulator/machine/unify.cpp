#include "machine/unify.h"

#include "machine/variable.h"
#include "terms/extension.h"
#include "terms/set_value_ops.h"

namespace {

// Runs of fields that are still to be unified.
struct FieldRun {
  Low<TermWord> first;
  Low<TermWord> second;
  uint32_t count;
};

struct Rebinding {
  Low<TermWord> cell;
  TermWord previous;
};

// A variable's kind may start a unification of its own, which works above the entries that it finds.
Stack<FieldRun> unifyStack;
Stack<Rebinding> rebindStack;

// A dereferenced word, and the cell that holds it. Only a value given directly has no cell.
struct Located {
  explicit Located(TermWord term) { word = qx_deref(term, cell); }

  TermWord* cell = nullptr;
  TermWord word;
};

BuiltinStatus statusOf(bool equal) { return equal ? StatusProceed : StatusFail; }

// For different words of one tag that have no fields.
bool areEqualLeaves(TermWord a, TermWord b) {
  switch (qx_tagOf(a)) {
    case TagFloat:
    case TagConst: return qx_numberEq(a, b);
    case TagExtension: return qx_extension(a)->equals(b);
    case TagFSetValue: return setValueOps.equals(a, b);
    default: return false;
  }
}

// Two structures are taken to be equal while their fields are compared, by pointing the cell of one to the
// other. It is always the larger word that gives way, so cells only ever decrease and every cycle ends.
void assumeEqual(const Located& a, const Located& b) {
  const Located& replaced = a.word < b.word ? b : a;
  if (!replaced.cell) return;
  rebindStack.push({replaced.cell, replaced.word});
  *replaced.cell = std::min(a.word, b.word);
}

BuiltinStatus unifyValues(const Located& a, const Located& b) {
  if (a.word == b.word) return StatusProceed;
  if (qx_tagOf(a.word) != qx_tagOf(b.word)) return StatusFail;
  if (qx_isPair(a.word)) {
    unifyStack.push({&qx_pair(a.word)->head, &qx_pair(b.word)->head, 2});
  } else if (qx_isProperRecord(a.word)) {
    Record* first = qx_record(a.word);
    Record* second = qx_record(b.word);
    if (first->label != second->label || first->arity != second->arity) return StatusFail;
    if (first->width() > 0) unifyStack.push({first->fields(), second->fields(), first->width()});
  } else {
    return statusOf(areEqualLeaves(a.word, b.word));
  }
  assumeEqual(a, b);
  return StatusProceed;
}

BuiltinStatus bindToValue(const Located& variable, TermWord value, bool tentative) {
  if (qx_isVarObject(variable.word))
    return qx_varBind(qx_varObject(variable.word), variable.cell, value, tentative);
  qx_bindFreeVar(variable.cell, value);
  return StatusProceed;
}

// Of two bare variables the more local is bound, and of two in one board the younger.
bool bindsSecond(const Located& a, const Located& b) {
  const bool firstIsLocal = qx_isLocalVar(a.cell);
  if (firstIsLocal != qx_isLocalVar(b.cell)) return !firstIsLocal;
  return firstIsLocal ? b.cell < a.cell : qx_varHome(b.word)->isBelowOrEqual(qx_varHome(a.word));
}

BuiltinStatus unifyVariables(Located a, Located b, bool tentative) {
  if (a.cell == b.cell) return StatusProceed;
  if (qx_isFreeVar(b.word) && (qx_isVarObject(a.word) || bindsSecond(a, b))) std::swap(a, b);
  if (qx_isFreeVar(a.word)) {
    // Binding an outer variable to a local one that merely has waiters would look like a real constraint.
    const bool otherGivesWay =
        qx_varObjectOfKind(b.word, VarKindSimple) && !qx_isLocalVar(a.cell) && qx_isLocalVar(b.cell);
    otherGivesWay ? qx_bindVarWake(qx_varObject(b.word), b.cell, qx_makeRef(a.cell))
                  : qx_bindFreeVar(a.cell, qx_makeRef(b.cell));
    return StatusProceed;
  }
  if (qx_varObject(a.word)->kind > qx_varObject(b.word)->kind) std::swap(a, b);
  return qx_varUnify(qx_varObject(a.word), a.cell, b.cell, tentative);
}

// Leaves the fields of two structures on the stack.
BuiltinStatus unifyOneLevel(TermWord first, TermWord second, bool tentative) {
  const Located a(first);
  const Located b(second);
  if (qx_isValue(a.word)) return qx_isValue(b.word) ? unifyValues(a, b) : bindToValue(b, a.word, tentative);
  return qx_isValue(b.word) ? bindToValue(a, b.word, tentative) : unifyVariables(a, b, tentative);
}

}  // namespace

BuiltinStatus qx_unifyTerms(TermWord a, TermWord b, bool tentative) {
  const size_t unifyBase = unifyStack.size();
  const size_t rebindBase = rebindStack.size();
  BuiltinStatus status = StatusProceed;
  while ((status = unifyOneLevel(a, b, tentative)) == StatusProceed && unifyStack.size() > unifyBase) {
    FieldRun& run = unifyStack.top();
    a = qx_makeRef(std::exchange(run.first, run.first + 1));
    b = qx_makeRef(std::exchange(run.second, run.second + 1));
    if (--run.count == 0) unifyStack.pop();
  }
  unifyStack.truncate(unifyBase);
  while (rebindStack.size() > rebindBase) {
    const Rebinding rebinding = rebindStack.pop();
    *rebinding.cell = rebinding.previous;
  }
  return status;
}

void qx_unifyInThread(TermWord a, TermWord b) {
  const BuiltinStatus status = qx_unifyTerms(a, b);
  if (status == StatusProceed) return;
  ThreadRecord* thread = qx_newThread(machine.currentBoard);
  if (status == StatusRunPending) {
    machine.flushPendingCalls(thread);
  } else {
    thread->stack->pushCall(builtinCache.unify, {a, b});
    if (status == StatusSuspend && machine.suspendOnVarList(thread) == StatusSuspend) return;
    machine.clearPendingCalls();
  }
  qx_wakeThread(thread);
}

BuiltinStatus qx_testEquality(TermWord a, TermWord b) {
  const TermWord first = qx_deref(a);
  const TermWord second = qx_deref(b);
  if (qx_isValue(first) && qx_isValue(second)) {
    if (qx_tagOf(first) != qx_tagOf(second)) return StatusFail;
    if (qx_isFloat(first)) return statusOf(qx_numberEq(first, second));
    if (first == second) return StatusProceed;
    if (!qx_isPair(first) && !qx_isProperRecord(first)) return statusOf(areEqualLeaves(first, second));
  }

  const HeapMark outerMark = machine.guardMark;
  machine.trail.pushMark();
  machine.setGuardMark(HeapMark::now());
  const BuiltinStatus status = qx_unifyTerms(a, b, true);
  machine.setGuardMark(outerMark);
  if (status == StatusProceed && !machine.trail.isAtMark()) {
    qx_trailToSuspVarList();
    return StatusSuspend;
  }
  qx_undoTrailToMark();
  return status == StatusProceed || status == StatusFail || status == StatusRunPending ? status
                                                                                       : StatusSuspend;
}
