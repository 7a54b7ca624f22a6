// Copying constants and extensions.

#include "code/side_records.h"
#include "gc/copier.h"
#include "machine/distribution_hooks.h"
#include "machine/locks.h"
#include "terms/extension.h"

namespace {

// Shared answers the original itself, and Dropped answers null for a constant, whereas an
// extension is then copied without its home.
enum class Fate { Copied, Shared, Dropped };

// Without a board, an entity belongs to the top level.
Fate fateIn(Board* home) {
  if (!home) return copier.collecting ? Fate::Copied : Fate::Shared;
  home = home->resolved();
  // The OutsideClone flags are set only for the length of a clone, on the boards above the cloned
  // one. During a collection this test therefore fails, and the fate depends on whether the home
  // is alive.
  if (copier.shares(home)) return Fate::Shared;
  return isAlive(home) ? Fate::Copied : Fate::Dropped;
}

Fate fateOf(ConstObject* constant) {
  switch (constant->kind()) {
    case ConstKind::Builtin: return Fate::Shared;
    case ConstKind::BigInt:
    case ConstKind::ForeignPointer:
    case ConstKind::Resource: return fateIn(nullptr);
    default: break;
  }
  Board* home = static_cast<SituatedConst*>(constant)->board();
  const Fate fate = fateIn(home);
  // Only the ancestors of the cloned board are flagged, so a space whose home lies in a sibling
  // branch would pass for part of the clone. It is dropped instead. The home cannot be null at the
  // dereference, since fateIn answers Shared for a null home while cloning.
  const bool isStraySpace = fate == Fate::Copied && !copier.collecting && constant->is(ConstKind::Space) &&
                            !home->resolved()->isBelowOrEqual(copier.cloneRoot);
  return isStraySpace ? Fate::Dropped : fate;
}

template <class T>
ConstObject* copyAs(const ConstObject* original) {
  return shallowCopy(static_cast<const T*>(original));
}

ConstObject* copyByKind(ConstObject* original) {
  switch (original->kind()) {
    case ConstKind::BigInt: {
      BigIntConst* copy = qx_makeBigInt();
      // The number owns a separate block of digits. Copying the bytes alone would leave both
      // constants pointing at the same digits.
      mpz_set(copy->value, static_cast<BigIntConst*>(original)->value);
      return copy;
    }
    case ConstKind::Procedure: {
      auto* procedure = static_cast<ProcedureConst*>(original);
      // The size differs from one procedure to another, so it is asked of the entry, which also
      // holds the count that scanProcedure uses.
      return shallowCopy(procedure, ProcedureConst::byteSize(procedure->entry));
    }
    case ConstKind::Resource: return distributionHooks.gcDistResource(original);
    case ConstKind::ForeignPointer: return copyAs<ForeignPointerConst>(original);
    case ConstKind::Cell: return copyAs<CellConst>(original);
    case ConstKind::Space: {
      // A space that another site owns is known by its entry in the distribution layer's tables.
      const bool isProxy = !static_cast<SituatedConst*>(original)->hasBoard();
      return isProxy ? distributionHooks.gcDistResource(original) : copyAs<SpaceConst>(original);
    }
    case ConstKind::Object: return copyAs<ObjectRecord>(original);
    case ConstKind::Port: return copyAs<PortConst>(original);
    case ConstKind::Chunk: return copyAs<ChunkConst>(original);
    case ConstKind::Array: return copyAs<ArrayConst>(original);
    case ConstKind::Dictionary: return copyAs<DictionaryConst>(original);
    case ConstKind::Lock: return copyAs<LockConst>(original);
    case ConstKind::Class: return copyAs<ClassRecord>(original);
    default: return nullptr;
  }
}

void scanHome(SituatedConst* constant) {
  if (constant->hasBoard()) {
    constant->setBoard(qx_gcBoard(constant->board()));
  } else {
    qx_gcMarkGName(constant->globalName());
  }
}

void scanWatchers(Tertiary* entity) {
  if (entity->watchers) distributionHooks.gcWatcherList(entity);
}

void scanLocal(CellConst* cell) { qx_gcTerm(&cell->value); }

void scanLocal(PortConst* port) { qx_gcTerm(&port->stream); }

void qx_lockQueueCopy(LockConst* lock) {
  // The copied lock still points at the original's entries. They are detached first and walked
  // while a new queue is built in the same order, without the threads that were dropped. A
  // variable is copied in its new entry, and only if its thread survives.
  for (LockQueueEntry* entry = std::exchange(lock->queue, nullptr); entry; entry = entry->next) {
    if (ThreadRecord* thread = qx_gcThread(entry->thread)) {
      qx_lockQueueAppend(lock, thread, entry->variable);
      qx_gcTerm(&lock->queueEnd->variable);
    }
  }
}

void scanLocal(LockConst* lock) {
  lock->owner = qx_gcThread(lock->owner);
  qx_lockQueueCopy(lock);
}

template <class Entity>
void scanEntity(ConstObject* constant, void (*scanDistributed)(Entity*)) {
  auto* entity = static_cast<Entity*>(constant);
  // Without a board, the whole scan is left to the distribution layer's routine, and none of the
  // steps below run.
  if (!entity->hasBoard()) return scanDistributed(entity);
  scanHome(entity);
  scanLocal(entity);
  scanWatchers(entity);
}

void scanForeignPointer(const ForeignPointerConst* foreign) {
  using Target = ForeignPointerConst::Target;
  // The target tells what the untyped pointer refers to. An Opaque pointer is left alone, as
  // setPredicateRef makes it when there is no cache.
  if (foreign->target == Target::CodeBlock) markCodeArea(static_cast<CodeArea*>(foreign->pointer));
  if (foreign->target == Target::CallCache) markCallCache(static_cast<CallCache*>(foreign->pointer));
}

void scanProcedure(ProcedureConst* procedure) {
  qx_gcFields(procedure->g(), procedure->g(), procedure->entry->gCount);
  // When code is not being collected, markCodeRoots has already marked every area, and a clone
  // needs no marks.
  if (copier.collectsCode) markCodeArea(qx_procEntryCodeBlock(procedure->entry));
}

// An object that has come home takes its attributes out of the cell, unless something else has reached that.
void takeStateFromLocalCell(ObjectRecord* object) {
  const auto* cell = qx_isConst(object->attributes) ? object->stateCell() : nullptr;
  // The value taken over is still an uncopied term. scanObject must therefore call this before it
  // copies the attributes, or the new object would keep a reference to the old store.
  if (cell && object->hasBoard() && cell->hasBoard() && !cell->watchers) object->attributes = cell->value;
}

void scanObject(ObjectRecord* object) {
  switch (object->state()) {
    case TertiaryState::Local: scanHome(object); break;
    case TertiaryState::Manager: distributionHooks.gcManagerRecurse(object); break;
    default: distributionHooks.gcProxyRecurse(object); break;
  }
  scanWatchers(object);
  qx_gcMarkGName(object->gname);
  takeStateFromLocalCell(object);
  object->objectClass = qx_gcConst(object->objectClass);
  object->lock = qx_gcConst(object->lock);
  qx_gcTerm(&object->attributes);
  qx_gcTerm(&object->freeFeatures);
}

void scanClass(ClassRecord* cls) {
  cls->fastMethods = qx_gcConst(cls->fastMethods);
  cls->defaults = qx_gcConst(cls->defaults);
  qx_gcTerm(&cls->description);
  qx_gcTerm(&cls->unfreeFeatures);
}

void scanSituated(SituatedConst* constant) {
  scanHome(constant);
  const TermWord term = constant->term();
  if (auto* procedure = qx_as<ProcedureConst>(term)) return scanProcedure(procedure);
  if (auto* cls = qx_as<ClassRecord>(term)) return scanClass(cls);
  if (auto* chunk = qx_as<ChunkConst>(term)) return qx_gcTerm(&chunk->record);
  if (auto* space = qx_as<SpaceConst>(term)) space->spaceBoard = qx_gcBoard(space->spaceBoard);
  // The byte copy took over only the pointer to the elements. With a vector of its own, a cloned
  // array can be assigned to without changing the original.
  if (auto* array = qx_as<ArrayConst>(term))
    array->elements = collectTermVector(array->elements, array->width);
  if (auto* dictionary = qx_as<DictionaryConst>(term))
    dictionary->table = qx_gcFeatureTable(dictionary->table);
}

}  // namespace

ConstObject* qx_gcCopyOf(const ConstObject* constant) { return forwardedTo<ConstObject>(constant->header); }

ConstObject* qx_gcConstEntry(ConstObject* constant) {
  if (!constant) return nullptr;
  // This check comes before the fate is worked out, because a forwarded header no longer tells the
  // kind. It also gives all holders of a constant the same copy, and ends the recursion on cycles.
  if (ConstObject* copy = qx_gcCopyOf(constant)) return copy;
  const Fate fate = fateOf(constant);
  if (fate != Fate::Copied) return fate == Fate::Shared ? constant : nullptr;
  ConstObject* copy = copyByKind(constant);
  if (!copy) return nullptr;
  copier.ground = false;
  // The mark goes in after the bytes are copied, so the copy keeps a proper header. It goes in
  // before the contents are scanned, so a constant that refers to itself finds its copy.
  copier.mark(constant->header, toWord(copy) | ForwardedBit);
  copier.queue(copy, WorkKind::Constant);
  return copy;
}

void scanConstant(ConstObject* constant) {
  switch (constant->kind()) {
    case ConstKind::BigInt:
    case ConstKind::Resource: return;
    case ConstKind::ForeignPointer: return scanForeignPointer(static_cast<ForeignPointerConst*>(constant));
    case ConstKind::Cell: return scanEntity(constant, distributionHooks.gcDistCellRecurse);
    case ConstKind::Port: return scanEntity(constant, distributionHooks.gcDistPortRecurse);
    case ConstKind::Lock: return scanEntity(constant, distributionHooks.gcDistLockRecurse);
    case ConstKind::Object: return scanObject(static_cast<ObjectRecord*>(constant));
    default: return scanSituated(static_cast<SituatedConst*>(constant));
  }
}

TermWord qx_gcExtension(TermWord word) {
  QX_Extension* original = qx_extension(word);
  if (const auto* copy = forwardedTo<QX_Extension>(original->forward)) return qx_makeExtension(copy);
  // One without a home is copied into a clone too, since it may be mutable.
  Board* home = original->homeBoard();
  const Fate fate = home ? fateIn(home) : Fate::Copied;
  if (fate == Fate::Shared) return word;
  // It outlives a dead home, since the debugger goes on holding the threads of a failed space.
  if (fate == Fate::Dropped) home = nullptr;
  QX_Extension* copy = original->copyForGc();
  // A mark left in the copy would make a later run take it for an object already forwarded.
  copy->forward = 0;
  copy->setHomeBoard(home);
  copier.ground = false;
  copier.mark(original->forward, toWord(copy) | ForwardedBit);
  copier.queue(copy, WorkKind::Extension);
  return qx_makeExtension(copy);
}

void scanExtension(QX_Extension* extension) {
  // Until now the copy has held the original's home. It is replaced before gcRecurse, so the
  // extension's own routine sees the new board.
  if (Board* home = extension->homeBoard()) extension->setHomeBoard(qx_gcBoard(home));
  extension->gcRecurse();
}
