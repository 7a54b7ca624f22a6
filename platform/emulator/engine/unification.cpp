/*
 * Runs the slower cases of building and unifying terms, and sets up and frees the environment
 * vector. getStructure leaves the address of a record's fields in engineState.s, and WriteModeBit
 * in that word tells the instructions that follow to write the fields rather than unify with them.
 * A field that must wait restarts at restartPc, which getStructure sets in its read case.
 */
#include "engine/unification.h"

#include "code/side_records.h"
#include "engine/build_record.h"
#include "machine/unify.h"
#include "machine/variable.h"
#include "terms/entities.h"

EngineResult unifyOrStop(TermWord a, TermWord b, UnifyContext context) {
  const BuiltinStatus status = qx_unifyTerms(a, b, isInShallowGuard());
  if (status == StatusProceed) return EngineProceed;
  if (status != StatusFail) {
    return actOnStatus(status, context == UnifyContext::Field ? engineState.restartPc : engineState.pc);
  }
  // The reason is passed as a function, so the tuple is not built on the paths that proceed or
  // wait.
  return fail([&] {
    return qx_makeTuple(qx_atomFromString(context == UnifyContext::Registers ? "eq" : "tell"), {a, b});
  });
}

EngineResult getStructure(TermWord term, TermWord label, ArityWord arity) {
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(term, cell);

  // Waking only schedules, so nobody sees the fields of a simple variable's value before they are written.
  if (qx_isFreeVar(word) || qx_varObjectOfKind(word, VarKindSimple)) {
    const RecordView structure = RecordView::make(label, arity);
    qx_isFreeVar(word) ? qx_bindFreeVar(cell, structure.term())
                       : qx_bindVarObject(qx_varObject(word), cell, structure.term());
    engineState.s = toWord(structure.fields().data()) | WriteModeBit;
    return nextInstruction();
  }

  // Any other kind may look at its value at once, or send it to another site.
  const bool needsWhole = qx_isVarObject(word) && machine.onToplevel();
  const TermWord structure = needsWhole ? buildRecord(label, arity) : qx_makeFreshRecord(label, arity);
  if (const EngineResult result = unifyOrStop(term, structure, UnifyContext::Pattern);
      result != EngineProceed) {
    return result;
  }
  // From here the fields are those of the new structure, not of the term, which serves equally
  // because the two are now equal. Running this instruction again sets s afresh, which is why it
  // is the restart point for its fields.
  engineState.s = toWord(RecordView(structure).fields().data());
  engineState.restartPc = engineState.pc;
  return nextInstruction();
}

EngineResult getListWithHead() {
  const TermWord pair = qx_makePair(registerAt(2), currentHomeWord);
  if (const EngineResult result = unifyOrStop(registerAt(1), pair, UnifyContext::Pattern);
      result != EngineProceed) {
    return result;
  }
  // The result register is written only after success, so an instruction that has to wait finds
  // its operands unchanged, even if two of them name the same register.
  registerAt(3) = qx_tail(pair);
  return nextInstruction();
}

EngineResult setPredicateRef() {
  auto* cache = pointerOperand<CallCache>(engineState.pc, 1);
  const auto target = cache ? ForeignPointerConst::Target::CallCache : ForeignPointerConst::Target::Opaque;
  *fromWord<TermWord>(engineState.s & ~WriteModeBit) = heapNew<ForeignPointerConst>(cache, target)->term();
  // Adding a whole word leaves WriteModeBit set for the next field.
  engineState.s += sizeof(TermWord);
  return nextInstruction();
}

EngineResult allocateEnvironment() {
  engineState.y = qx_allocVector(engineState.pc[1]);
  std::ranges::fill(qx_vectorElements(engineState.y), 0);
  return nextInstruction();
}

EngineResult freeLargeEnvironment() {
  qx_freeVector(engineState.y);
  return EngineProceed;
}
