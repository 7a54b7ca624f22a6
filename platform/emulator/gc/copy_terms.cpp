// Copying terms, and the loop that finishes what has been queued.

#include "gc/copier.h"
#include "support/diagnostics.h"
#include "terms/arity.h"
#include "terms/extension.h"
#include "terms/set_value_ops.h"

namespace {

bool isMark(TermWord word) { return qx_hasTag(word, TagGcMark); }
TermWord markFor(const void* copy) { return qx_makeTagged(copy, TagGcMark); }

// The copy holds the old head until it is scanned, since the mark takes that word.
inline Pair* startPair(Pair* original) {
  Pair* copy = heapNew<Pair>(original->head, 0U);
  copier.mark(original->head, markFor(copy));
  return copy;
}

inline TermWord copyPair(Pair* original) {
  if (isMark(original->head)) return qx_makeTagged(qx_untag<Pair>(original->head, TagGcMark), TagPair);
  copier.queue(original, WorkKind::Pair);
  return qx_makeTagged(startPair(original), TagPair);
}

inline TermWord copyRecord(Record* original) {
  if (isMark(original->label)) return qx_untag<Record>(original->label, TagGcMark)->term();
  Record* copy = Record::make(original->label, original->arity);
  copier.mark(original->label, markFor(copy));
  copier.queue(original, WorkKind::Record);
  return copy->term();
}

TermWord copyName(Name* original) {
  if (isMark(original->home)) return qx_untag<Name>(original->home, TagGcMark)->term();
  GName* globalName = original->globalName();
  Board* home = original->homeBoard();
  if (!original->isPlainName() || (!copier.collecting && (!home || copier.shares(home->resolved())))) {
    if (copier.collecting && original->has(LiteralFlag::Reclaimable)) original->set(LiteralFlag::Reached);
    qx_gcMarkGName(globalName);
    return original->term();
  }
  Name* copy = shallowCopy(original);
  copier.ground = false;
  copier.mark(original->home, markFor(copy));
  if (globalName) {
    qx_gcMarkGName(globalName);
  } else {
    copy->home = toWord(qx_gcBoard(home));
  }
  return copy->term();
}

inline TermWord copyLiteral(TermWord word) {
  return qx_literal(word)->isName() ? copyName(qx_name(word)) : word;
}

// The variable word for the new cell, or 0 when the variable is dead.
TermWord copyVariableInto(TermWord word, const TermWord* newCell) {
  copier.ground = false;
  if (qx_isFreeVar(word)) {
    const Board* home = qx_gcBoard(qx_freeVarBoard(word));
    return home ? qx_makeFreeVar(home) : 0;
  }
  VarObject* original = qx_varObject(word);
  const VarObject* copy = qx_gcVarObject(original);
  if (!copy) return 0;
  copier.mark(original->suspensions, qx_makeRef(newCell) | ForwardedBit);
  return copy->word();
}

// The reference to a variable that is not to be copied, or not again; else 0.
TermWord settledVariable(TermWord word, const TermWord* oldCell) {
  if (isMark(word)) return qx_makeRef(qx_untag<TermWord>(word, TagGcMark));
  if (const TermWord* cell = qx_isVarObject(word) ? qx_gcCellOfCopy(qx_varObject(word)) : nullptr) {
    return qx_makeRef(cell);
  }
  return copier.shares(qx_varHome(word)) ? qx_makeRef(oldCell) : 0;
}

// A variable in a field of a copied structure stays in that field.
TermWord copyVariableInField(TermWord word, TermWord* oldField, TermWord* newField) {
  if (const TermWord reference = settledVariable(word, oldField)) return reference;
  if (qx_isFreeVar(word) && !isMark(*oldField)) copier.mark(*oldField, markFor(newField));
  const TermWord copy = copyVariableInto(word, newField);
  return copy ? copy : names::unit;
}

TermWord copyReferenceToVariable(TermWord* oldCell, TermWord* destination) {
  const TermWord word = *oldCell;
  if (const TermWord reference = settledVariable(word, oldCell)) return reference;
  if (qx_isVarObject(word)) {
    TermWord* cell = heapNew<TermWord>();
    *cell = copyVariableInto(word, cell);
    return *cell ? qx_makeRef(cell) : names::unit;
  }

  // The cell may be a field of a structure that is copied later, so the reference is settled at the end. A
  // destination off the heap may be gone by then, and gets a heap cell to stand in for it.
  if (!qx_gcBoard(qx_freeVarBoard(word))) return names::unit;
  const TermWord reference = inArena(destination) ? qx_makeRef(oldCell) : qx_makeCell(qx_makeRef(oldCell));
  copier.variableRefs.push(inArena(destination) ? destination : qx_refCell(reference));
  return reference;
}

[[gnu::noinline]] TermWord copyRareValue(TermWord word) {
  switch (qx_tagOf(word)) {
    case TagExtension: return qx_gcExtension(word);
    case TagFloat: return copier.collecting ? qx_makeFloat(qx_floatValue(word)) : word;
    case TagFSetValue: return copier.collecting ? setValueOps.copy(word) : word;
    default: {
      const ConstObject* copy = qx_gcConstEntry(qx_constObject(word));
      return copy ? copy->term() : names::unit;
    }
  }
}

// The cell of the copy of a variable object that has been copied already, or null.
[[gnu::always_inline]] inline TermWord* cellOfCopied(TermWord word) {
  return qx_isVarObject(word) ? forwardedTo<TermWord>(qx_varObject(word)->suspensions.word()) : nullptr;
}

// For a reference straight to a variable object that has been copied already, the reference to its copy's
// cell; else 0. Most references that a clone meets are to variables that it has met before, through the
// vectors of the propagators that share them, and this is all that they take.
[[gnu::always_inline]] inline TermWord referenceToCopied(TermWord word) {
  if (!qx_isRef(word) || word == 0) return 0;
  const TermWord* cell = cellOfCopied(*qx_refCell(word));
  return cell ? qx_makeRef(cell) : 0;
}

// For a value, a reference or 0.
[[gnu::always_inline]] inline TermWord copyTerm(TermWord word, TermWord* destination) {
  while (qx_isRef(word)) {
    if (word == 0) return 0;
    TermWord* cell = qx_refCell(word);
    word = *cell;
    if (const TermWord* copy = cellOfCopied(word)) return qx_makeRef(copy);
    if (qx_isVarWord(word)) return copyReferenceToVariable(cell, destination);
  }
  if (qx_isSmallInt(word)) return word;
  if (qx_isProperRecord(word)) return copyRecord(qx_record(word));
  if (qx_isLiteral(word)) return copyLiteral(word);
  if (qx_isPair(word)) return copyPair(qx_pair(word));
  return copyRareValue(word);
}

// `word` is what the old field held.
[[gnu::always_inline]] inline void copyField(TermWord word, TermWord* oldField, TermWord* newField) {
  *newField = qx_isVarWord(word) ? copyVariableInField(word, oldField, newField) : copyTerm(word, newField);
}

}  // namespace

bool qx_gcIsCollecting() { return copier.collecting; }

void qx_gcTerm(TermWord* source, TermWord* destination) {
  TermWord word = *source;
  if (qx_isVarWord(word)) {
    if (!qx_isFreeVar(word) && !qx_isVarObject(word) && !isMark(word)) return QX_error("impossible");
    if (source != destination && inArena(destination)) return copyField(word, source, destination);
    // Only a field of a new structure can become the variable's cell.
    word = source == destination ? qx_makeCell(word) : qx_makeRef(source);
  }
  *destination = copyTerm(word, destination);
}

void qx_gcFields(TermWord* source, TermWord* destination, size_t count) {
  while (count-- > 0) {
    if (const TermWord reference = referenceToCopied(source[count])) {
      destination[count] = reference;
    } else {
      qx_gcTerm(source + count, destination + count);
    }
  }
}

TermWord* collectTermVector(TermWord* terms, size_t count) {
  auto* copy = heapNewArray<TermWord>(count);
  qx_gcFields(terms, copy, count);
  return copy;
}

TermWord* qx_gcTermVector(TermWord* vector) {
  if (!vector) return nullptr;
  const uint32_t size = vector[-1];
  if ((size & VectorForwardedBit) != 0) return fromWord<TermWord>(size - VectorForwardedBit);
  TermWord* copy = qx_allocVector(size);
  copier.mark(vector[-1], toWord(copy) | VectorForwardedBit);
  for (uint32_t index = 0; index < size; ++index) copyField(vector[index], vector + index, copy + index);
  return copy;
}

FeatureHashTable* qx_gcFeatureTable(FeatureHashTable* table) {
  FeatureHashTable* copy = table->copy();
  for (auto& [key, value] : copy->slots()) {
    // A removed entry's key only has to differ from all live ones, and must keep nothing alive.
    if (key) key = value ? copyTerm(key, &key) : FeatureHashTable::RemovedKey;
    value = copyTerm(value, &value);
  }
  return copy;
}

void qx_gcMarkGName(GName* name) {
  if (!name || !copier.collecting || name->marked) return;
  name->marked = true;
  qx_gcTerm(&name->value);
}

// The spine of a list is copied in this loop, and so does not pile up on the work stack.
void scanPair(Pair* original) {
  for (Pair* copy = qx_untag<Pair>(original->head, TagGcMark);;) {
    copyField(copy->head, &original->head, &copy->head);
    TermWord tail = original->tail;
    while (tail && qx_isRef(tail)) tail = *qx_refCell(tail);
    if (!qx_isPair(tail) || isMark(qx_pair(tail)->head))
      return copyField(original->tail, &original->tail, &copy->tail);
    original = qx_pair(tail);
    Pair* next = startPair(original);
    std::exchange(copy, next)->tail = qx_makeTagged(next, TagPair);
  }
}

void scanRecord(Record* original) {
  auto* copy = qx_untag<Record>(original->label, TagGcMark);
  copy->label = copyLiteral(copy->label);
  if (copier.collecting) ArityTable::reach(copy->arity, [](TermWord* feature) { qx_gcTerm(feature); });
  TermWord* oldFields = original->fields();
  TermWord* newFields = copy->fields();
  for (uint32_t index = copy->width(); index-- > 0;)
    copyField(oldFields[index], oldFields + index, newFields + index);
}

void qx_gcProcessWork() {
  while (!copier.work.empty()) {
    const uint32_t entry = copier.work.pop();
    void* object = fromWord<void>((entry & ~TagMask) >> 2);
    switch (WorkKind(entry & TagMask)) {
      case WorkKind::Pair: scanPair(static_cast<Pair*>(object)); break;
      case WorkKind::Record: scanRecord(static_cast<Record*>(object)); break;
      case WorkKind::Board: scanBoard(static_cast<Board*>(object)); break;
      case WorkKind::Actor: scanActor(static_cast<Actor*>(object)); break;
      case WorkKind::Thread: scanThread(static_cast<ThreadRecord*>(object)); break;
      case WorkKind::Propagator: scanPropagator(static_cast<PropagatorRecord*>(object)); break;
      case WorkKind::Variable: scanVariable(static_cast<VarObject*>(object)); break;
      case WorkKind::Constant: scanConstant(static_cast<ConstObject*>(object)); break;
      case WorkKind::Extension: scanExtension(static_cast<QX_Extension*>(object)); break;
    }
  }
}

TermWord qx_gcSurvivorOf(TermWord term) {
  const TermWord word = qx_deref(term);
  if (isMark(word)) return qx_makeRef(qx_untag<TermWord>(word, TagGcMark));
  if (qx_isVarObject(word)) {
    const TermWord* cell = qx_gcCellOfCopy(qx_varObject(word));
    return cell ? qx_makeRef(cell) : 0;
  }
  if (qx_isPair(word)) {
    const TermWord head = qx_pair(word)->head;
    return isMark(head) ? qx_makeTagged(qx_untag<Pair>(head, TagGcMark), TagPair) : 0;
  }
  return 0;
}

void qx_gcFixVarRefs() {
  while (!copier.variableRefs.empty()) {
    TermWord* location = copier.variableRefs.pop();
    TermWord* oldCell = qx_refCell(*location);
    if (!isMark(*oldCell)) {
      TermWord* cell = heapNew<TermWord>();
      *cell = copyVariableInField(*oldCell, oldCell, cell);
    }
    *location = qx_makeRef(qx_untag<TermWord>(*oldCell, TagGcMark));
  }
}
