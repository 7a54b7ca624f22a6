/*
 * Decides tests and matches on boxed numbers and on variables. A value in the tested register
 * settles the outcome at once. A variable leads to the else branch if its constraint rules out
 * what is asked for, and otherwise the instruction suspends on the register. Nothing is bound or
 * narrowed here.
 */
#include "engine/tests.h"

#include "code/match_table.h"
#include "machine/variable.h"

namespace {

// The tested term, if it is a constrained variable.
VarObject* constrainedVariable() {
  const TermWord word = qx_deref(registerAt(1));
  return qx_varStatus(word) == VarStatus::Kinded ? qx_varObject(word) : nullptr;
}

bool admitsRecord(VarObject* variable, TermWord label, ArityWord arity) {
  return variable->kind == VarKindOpenRecord && !openRecordOps.excludes(variable, label, arity);
}

bool excludesAll(const MatchTable& table, VarObject* variable) {
  // All that a variable of another layer can be asked is whether it admits a value, so any value serves.
  constexpr TermWord Probe = qx_makeSmallInt(4711);
  if (variable->kind == VarKindExt) return !qx_varValid(variable, Probe);
  const bool isInteger = variable->kind == VarKindBool || variable->kind == VarKindFd;
  if (!isInteger && variable->kind != VarKindOpenRecord) return false;
  // One pair of questions serves both sorts of variable. For an integer variable admitsRecord
  // refuses every record key, and for an open record the first question refuses every number.
  return table.excludesAll(
      [&](TermWord number) { return isInteger && qx_varValid(variable, number); },
      [&](TermWord label, ArityWord arity) { return admitsRecord(variable, label, arity); });
}

}  // namespace

EngineResult testConstant() {
  const TermWord word = qx_deref(registerAt(1));
  const TermWord constant = engineState.pc[2];
  if (qx_isValue(word)) return qx_numberEq(word, constant) ? nextInstruction() : jumpTo(3);
  VarObject* variable = constrainedVariable();
  // A null here means the variable has no constraint to ask, so the test waits. It also waits when
  // the constraint admits the constant, since other values may still be possible.
  return variable && !qx_varValid(variable, constant) ? jumpTo(3) : suspendOn(registerAt(1));
}

EngineResult testVariableForRecord(TermWord label, ArityWord arity, int elseOperand) {
  VarObject* variable = constrainedVariable();
  return variable && !admitsRecord(variable, label, arity) ? jumpTo(elseOperand) : suspendOn(registerAt(1));
}

EngineResult matchRareKey() {
  const MatchTable& table = *pointerOperand<MatchTable>(engineState.pc, 2);
  const TermWord word = qx_deref(registerAt(1));
  if (qx_isValue(word)) return continueAt(engineState.pc + table.lookup(word, engineState.s));
  VarObject* variable = constrainedVariable();
  return variable && excludesAll(table, variable) ? continueAt(engineState.pc + table.elseTarget)
                                                  : suspendOn(registerAt(1));
}
