/*
 * Completes the builtins that have their own instructions when the handlers cannot: for operands
 * that are not both small integers, missed caches and objects whose attributes are not at hand.
 * Each routine reads its operands through engineState.pc, which must still point at the
 * instruction, calls the routine that does the work and turns its status into moving on,
 * suspending or raising. Selection and attribute access also store the arity and index they met in
 * the instruction's own operand words. The handler then finds the next record of that shape
 * without coming here.
 */
#include "engine/inline_builtins.h"

#include "machine/arithmetic.h"
#include "machine/selection.h"
#include "machine/variable.h"
#include "terms/list.h"

namespace {

Opcode currentOpcode() { return opcodeAt(engineState.pc); }

// For a routine of two inputs and one output, which does not name the variables that it waits for.
EngineResult finish(BuiltinStatus status, const char* name, TermWord a, TermWord b) {
  switch (status) {
    case StatusProceed: return nextInstruction();
    case StatusSuspend: return suspendOn(a, b);
    // The last element is a fresh variable that stands for the output, so adding 1 and foo is
    // reported with the arguments [1 foo _].
    case StatusRaiseFillIn: return raiseFilledIn(name, qx_makeList({a, b, qx_makeVariable()}));
    default: return actOnStatus(status, engineState.pc);
  }
}

void fillCache(TermWord word, TermWord feature, int operand) {
  const int index = qx_isProperRecord(word) ? qx_record(word)->arity.indexOf(feature) : -1;
  // For a word that is not a record, or a feature that it lacks, the cache keeps its earlier
  // entry.
  if (index < 0) return;
  *reinterpret_cast<FieldCache*>(engineState.pc + operand) = {qx_record(word)->arity,
                                                              static_cast<uint32_t>(index)};
}

EngineResult raiseNoSelf(const char* name) {
  raiseTypeError(NoArgument, "Object");
  return raiseFilledIn(name, qx_makeList({engineState.pc[1]}));
}

EngineResult accessRemoteAttribute(AttributeAccess access) {
  // Operand 2 is the target of a read and the source of an assignment, so one call serves both.
  const BuiltinStatus status = objectStateAccess(machine.self, access, engineState.pc[1], registerAt(2));
  if (status == StatusProceed) return nextInstruction();
  // With StatusRunPending the thread goes on after the instruction, so the access is not made
  // twice. Other statuses pass the instruction itself.
  return actOnStatus(status, status == StatusRunPending ? followingInstruction() : engineState.pc);
}

}  // namespace

EngineResult stepByOne() {
  const bool add = currentOpcode() == Opcode::inlinePlus1;
  const TermWord a = registerAt(1);
  const TermWord one = qx_makeSmallInt(1);
  // The step is given as a second argument, so errors list it like the operand of an ordinary
  // addition.
  return finish(numberAddOrSub(add, a, one, registerAt(2)), add ? "+1" : "-1", a, one);
}

EngineResult addOrSubtract() {
  const bool add = currentOpcode() == Opcode::inlinePlus;
  const TermWord a = registerAt(1);
  const TermWord b = registerAt(2);
  return finish(numberAddOrSub(add, a, b, registerAt(3)), add ? "+" : "-", a, b);
}

EngineResult compare() {
  const bool strictly = currentOpcode() == Opcode::testLT;
  const TermWord a = registerAt(1);
  const TermWord b = registerAt(2);
  const BuiltinStatus status = valueLessOrLessEq(strictly, a, b);
  if (status == StatusSuspend) return suspendOn(a, b);
  if (status == StatusRaiseFillIn) return raiseFilledIn(strictly ? "<" : "=<", qx_makeList({a, b}));
  // Any status left other than StatusProceed counts as false. As in the handler, true goes on and
  // false jumps to operand 4.
  registerAt(3) = qx_makeBool(status == StatusProceed);
  return status == StatusProceed ? nextInstruction() : jumpTo(4);
}

EngineResult selectField() {
  // Copied before the selection, because the target in operand 3 may be the same register, and
  // finish still needs the record for its error.
  const TermWord record = registerAt(1);
  const TermWord feature = engineState.pc[2];
  // The cache looks at the word itself, so references are followed first. It must start at word 4,
  // where the inlineDot handler reads it.
  fillCache(qx_deref(record), feature, 4);
  return finish(selectFeature(record, feature, registerAt(3), true), ".", record, feature);
}

EngineResult selectOpenField() {
  const TermWord record = registerAt(1);
  const TermWord feature = registerAt(2);
  TermWord field = 0;
  const BuiltinStatus status = openRecordOps.select(record, feature, field);
  // The target register is written only on success, so any other outcome leaves it as it was.
  if (status == StatusProceed) registerAt(3) = field;
  // finish has no case of its own for StatusFail, so a failed selection is turned into a failure
  // here, with a description of the call.
  if (status != StatusFail) return finish(status, "^", record, feature);
  return fail([&] {
    return qx_makeTuple(atoms::apply, {qx_atomFromString("Record.'^'"), qx_makeList({record, feature})});
  });
}

EngineResult readAttribute() {
  if (!machine.self) return raiseNoSelf("@");
  const TermWord feature = engineState.pc[1];
  const TermWord* attributes = qx_attributeRecord(machine.self);
  if (!attributes) return accessRemoteAttribute(AttributeAccess::Read);
  const TermWord value = RecordView(*attributes).find(feature);
  // A find that answers zero means that the object has no such attribute.
  if (!value)
    return raisePending(raiseException(atoms::error, atoms::object, "@", {machine.self->term(), feature}));
  fillCache(*attributes, feature, 3);
  registerAt(2) = value;
  return nextInstruction();
}

EngineResult assignAttribute() {
  if (!machine.self) return raiseNoSelf("<-");
  // Assigning is refused for an object that is not local to the current space. Reading has no such
  // check.
  if (!qx_isLocal(machine.self)) return raisePending(raiseGlobalState(atoms::object));
  const TermWord feature = engineState.pc[1];
  TermWord* attributes = qx_attributeRecord(machine.self);
  if (!attributes) return accessRemoteAttribute(AttributeAccess::Assign);
  // A zero answer means that the attribute does not exist. The object's record is then left
  // unchanged and the error is raised.
  const TermWord changed = qx_recordReplaceFeature(*attributes, feature, registerAt(2));
  if (!changed) {
    return raisePending(
        raiseException(atoms::error, atoms::object, "<-", {machine.self->term(), feature, registerAt(2)}));
  }
  *attributes = changed;
  // Filled from the record that the object now holds, so the next assignment at this instruction
  // can match its arity.
  fillCache(changed, feature, 3);
  return nextInstruction();
}
