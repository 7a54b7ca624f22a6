/*
 * Looks up fields in records, chunks, objects and still unbound variables, and finds where the
 * state of a cell or object is stored. selectFeature dereferences both arguments, settles the
 * cases in which one is a variable, and only then searches the value. Throughout, a zero term
 * means that no field was found. State that is not held here is reached through the distribution
 * hooks in objectStateAccess.
 */
#include "machine/selection.h"

#include "machine/distribution_hooks.h"
#include "machine/exception.h"
#include "machine/variable.h"
#include "terms/extension.h"

namespace {

BuiltinStatus raiseNoRecord() { return raiseTypeError(0, "Record or Chunk"); }

bool isIntegerVariable(TermWord word) {
  return qx_varObjectOfKind(word, VarKindBool) || qx_varObjectOfKind(word, VarKindFd);
}

// The feature is unknown, so waiting makes sense only if the value has or may get fields; for
// others the type error is raised at once.
BuiltinStatus selectUnknownFeature(TermWord value) {
  const bool mayHaveFields = qx_isVarWord(value)
                                 ? !isIntegerVariable(value)
                                 : qx_isPair(value) || qx_isProperRecord(value) || qx_isChunk(value);
  return mayHaveFields ? StatusSuspend : raiseNoRecord();
}

BuiltinStatus selectFromVariable(TermWord word, TermWord feature, TermWord& field) {
  if (isIntegerVariable(word) || qx_varObjectOfKind(word, VarKindFs)) return raiseNoRecord();
  VarObject* openRecord = qx_varObjectOfKind(word, VarKindOpenRecord);
  const TermWord known = openRecord ? openRecordOps.lookup(openRecord, feature) : 0;
  // An open record may still gain the feature, so a missing one suspends here instead of failing.
  if (!known) return StatusSuspend;
  field = known;
  return StatusProceed;
}

}  // namespace

TermWord qx_chunkFeature(TermWord chunk, TermWord feature) {
  // The tests go from the special kinds to the plain chunk, and a constant of none of these kinds
  // gives 0.
  if (qx_isExtension(chunk)) return qx_extension(chunk)->getFeature(feature);
  if (const auto* object = qx_as<ObjectRecord>(chunk)) return object->feature(feature);
  if (const auto* cls = qx_as<ClassRecord>(chunk)) return qx_classFeature(cls, feature);
  const auto* plain = qx_as<ChunkConst>(chunk);
  return plain ? qx_recordField(plain->record, feature) : 0;
}

BuiltinStatus selectFeature(TermWord value, TermWord feature, TermWord& field, bool raiseIfMissing) {
  value = qx_deref(value);
  feature = qx_deref(feature);
  if (qx_isVarWord(feature)) return selectUnknownFeature(value);
  if (!qx_isFeature(feature)) return raiseTypeError(1, "Feature");
  if (qx_isVarWord(value)) return selectFromVariable(value, feature, field);
  if (!qx_isRecord(value) && !qx_isExtension(value) && !qx_isChunk(value)) return raiseNoRecord();

  const TermWord found =
      qx_isRecord(value) ? RecordView(value).find(feature) : qx_chunkFeature(value, feature);
  // The same miss is an error for one caller and an ordinary failure for another. In both cases
  // `field` is left as it was.
  if (!found) return raiseIfMissing ? raiseKernelError(atoms::dot, value, feature) : StatusFail;
  field = found;
  return StatusProceed;
}

TermWord* qx_cellContents(CellConst* cell) {
  if (cell->state() == TertiaryState::Local) return &cell->value;
  // The frame is consulted only for a cell that is neither local nor a proxy, and its contents
  // count only while its state is FrameValid.
  const bool isHere = cell->state() != TertiaryState::Proxy && cell->frame->state == FrameValid;
  return isHere ? &cell->frame->contents : nullptr;
}

TermWord* qx_attributeRecord(ObjectRecord* object) {
  CellConst* cell = object->stateCell();
  // An object without a state cell keeps its attributes in itself.
  TermWord* place = cell ? qx_cellContents(cell) : &object->attributes;
  if (!place || !*place || !qx_isRecord(qx_deref(*place))) return nullptr;
  *place = qx_deref(*place);
  // The slot now holds the record itself and no reference to it, so the caller can use its content
  // without another dereference.
  return place;
}

BuiltinStatus objectStateAccess(ObjectRecord* object, AttributeAccess access, TermWord feature,
                                TermWord& value) {
  // Tested before `value` is touched, so a suspended read has not yet replaced it with a new
  // variable.
  if (!qx_isDetermined(feature)) return qx_suspendOn(feature);
  if (access == AttributeAccess::Read) value = qx_makeVariable();
  const auto hook = !machine.onToplevel()             ? distributionHooks.cellAtAccess
                    : access == AttributeAccess::Read ? distributionHooks.cellAtExchange
                                                      : distributionHooks.cellAssignExchange;
  return hook(object->stateCell(), qx_deref(feature), value);
}
