// The modules Object, Class and Chunk. The attribute builtins act on self, the object whose method is
// running. Making an object and applying a message are left to procedures that the compiler puts into each
// class.
#include "builtins/objects.h"

#include "builtins/args.h"
#include "machine/distribution_hooks.h"
#include "machine/selection.h"
#include "machine/unify.h"
#include "terms/roots.h"

namespace {

// Puts self first among the arguments, so it may be called only once currentSelf has succeeded.
BuiltinStatus raiseObjectError(const char* label, std::same_as<TermWord> auto... arguments) {
  return raiseException(atoms::error, atoms::object, label, {machine.self->term(), arguments...});
}

BuiltinStatus raiseInvalidFeature() { return raiseTypeError(0, "(valid) Feature"); }

// Attributes.

Expected<ObjectRecord*> currentSelf() {
  // Self is null when no method is running, so the attribute builtins ask here before they touch
  // it.
  if (!machine.self) return raiseTypeError(NoArgument, "Object");
  return machine.self;
}

// False when there is no such attribute.
bool replaceAttribute(TermWord& attributes, TermWord attribute, TermWord value) {
  // The replacement may be another record, so the caller's own slot is passed by reference and
  // updated. Without such an attribute the result is 0 and the slot keeps its old record.
  const TermWord changed = qx_recordReplaceFeature(attributes, attribute, value);
  if (changed) attributes = changed;
  return changed != 0;
}

BuiltinStatus BIat(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(attribute, args.feature(0));
  QX_EXPECT(self, currentSelf());
  // With an attribute record at hand the value is read directly. Otherwise the state has to be
  // reached through objectStateAccess, which may not finish at once.
  if (const TermWord* attributes = qx_attributeRecord(self)) {
    if (const TermWord value = RecordView(*attributes).find(attribute)) return args.result(1, value);
    // The same miss is reported in two ways: as a type error if the object has a state cell, and
    // as an object error naming self if it has none.
    return self->stateCell() ? raiseInvalidFeature() : raiseObjectError("@", attribute);
  }
  TermWord value = 0;
  const BuiltinStatus status = objectStateAccess(self, AttributeAccess::Read, attribute, value);
  return args.resultAfter(status, 1, value);
}

BuiltinStatus BIassign(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(attribute, args.feature(0));
  QX_EXPECT(self, currentSelf());
  // Assignment changes the object, so it must be local before either way of writing is taken.
  // Reading in BIat has no such check.
  QX_TRY(requireLocal(self, atoms::object));
  TermWord value = args[1];
  TermWord* attributes = qx_attributeRecord(self);
  if (!attributes) return objectStateAccess(self, AttributeAccess::Assign, attribute, value);
  return replaceAttribute(*attributes, attribute, value) ? StatusProceed
                                                         : raiseObjectError("<-", attribute, value);
}

BuiltinStatus BIexchange(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(attribute, args.feature(0));
  QX_EXPECT(self, currentSelf());
  TermWord* attributes = qx_attributeRecord(self);
  // Without an attribute record the exchange is left to the distribution layer, and only at the
  // top level. The old value is not at hand here, so a fresh variable is given to the hook and
  // returned as the result.
  if (!attributes) {
    if (!machine.onToplevel()) return raiseObjectError("exchange", attribute, args[1]);
    const TermWord old = qx_makeVariable();
    return args.resultAfter(distributionHooks.objectExchange(self->stateCell(), attribute, old, args[1]), 2,
                            old);
  }
  QX_TRY(requireLocal(self, atoms::object));
  // The old value must be read before the replacement overwrites it. If the attribute is missing
  // this is 0, but then the replacement fails too, so the 0 is not returned.
  const TermWord old = RecordView(*attributes).find(attribute);
  if (!replaceAttribute(*attributes, attribute, args[1]))
    return raiseObjectError("ooExch", attribute, args[1]);
  return args.result(2, old);
}

BuiltinStatus BIgetLock(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(self, currentSelf());
  // An object may have no lock, and asking for it is then an error.
  if (!self->lock) return raiseObjectError("locking");
  // The argument is an input that is unified with the lock, so it may be a variable or already be
  // that lock. If unification suspends, the argument is named as what to wait for.
  const BuiltinStatus status = qx_unifyTerms(args[0], self->lock->term());
  return status == StatusSuspend ? args.suspendOnInputs(1) : status;
}

// Messages.

Expected<ClassRecord*> classAt(const Args& args, int index) {
  return args.constant<ClassRecord>(index, "Class");
}

// One of the compiler's procedures in the class that is the given argument.
Expected<TermWord> fallbackOf(const Args& args, int index, ProcedureConst* (*find)(const ClassRecord*)) {
  QX_EXPECT(cls, classAt(args, index));
  const ProcedureConst* procedure = find(cls);
  // A class that lacks the procedure is reported as if the argument were no class at all.
  if (!procedure) return raiseTypeError(index, "Class");
  return procedure->term();
}

// Only queues the call: the class's own procedure gets the class and the message once the machine
// acts on the returned status. Self stays as it is, so the method runs on the current object.
BuiltinStatus BIapplyMethod(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(apply, fallbackOf(args, 0, qx_classFallbackApply));
  machine.addPendingCall(apply, {args[0], args[1]});
  return StatusRunPending;
}

BuiltinStatus BIsend(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // Class and object are both waited for before either is checked, so no type error is raised
  // while one of them is unknown.
  QX_TRY(args.value(1).status);
  QX_TRY(args.value(2).status);
  QX_EXPECT(apply, fallbackOf(args, 1, qx_classFallbackApply));
  QX_EXPECT(object, args.constant<ObjectRecord>(2, "Object"));
  // Self changes only after all checks have passed, so a send that waits or raises leaves the
  // running method's self alone.
  qx_changeSelf(object);
  // The inputs are message, class and object, but the procedure takes the class first, as in
  // BIapplyMethod, hence the swap.
  machine.addPendingCall(apply, {args[1], args[0]});
  return StatusRunPending;
}

// Making objects.

BuiltinStatus BInew(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // As with applying a method, the work is done by a procedure of the class, here with all three
  // arguments in their order.
  QX_EXPECT(make, fallbackOf(args, 0, qx_classFallbackNew));
  machine.addPendingCall(make, {args[0], args[1], args[2]});
  return StatusRunPending;
}

// The state of all objects without attributes. No program can name its only feature.
TermWord noAttributes() {
  // Built on first use and then shared. Sharing does no harm because no assignment can name the
  // feature. The variable is registered with the collector, which would otherwise not know of this
  // reference outside the heap.
  static TermWord record = 0;
  if (!record) {
    const Field field{qx_makeNamedName(""), qx_atomFromString("novalue")};
    record = qx_makeRecord(qx_atomFromString("noattributes"), {field});
    qx_gcProtect(&record);
  }
  return record;
}

// Assignment overwrites these fields, so a fresh variable gets a cell of its own.
TermWord initialAttributes(const RecordView& initial) {
  // Label and arity are taken over, so the fields keep their order and can be filled by index.
  // With a: 5 and b: the free flag, each object starts with 5 in a and a different variable in b.
  Record* attributes = Record::make(initial.label(), initial.arity());
  for (uint32_t index = 0; index < initial.width(); ++index) {
    const TermWord value = initial[index];
    attributes->fields()[index] = qx_deref(value) == names::ooFreeFlag ? qx_makeVariable() : value;
  }
  return attributes->term();
}

// The record with fields that the class's description holds at a feature, or 0.
Expected<TermWord> describedRecord(const ClassRecord* cls, TermWord feature) {
  const TermWord field = qx_recordField(cls->description, feature);
  // A field that is still unbound may yet become a record, so the caller waits. A field that is
  // missing or holds something without fields, such as an atom, gives 0, which BInewObject takes
  // as none.
  if (field && !qx_isDetermined(field)) return qx_suspendOn(field);
  return field && qx_isProperRecord(qx_deref(field)) ? qx_deref(field) : TermWord{0};
}

BuiltinStatus BInewObject(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(cls, classAt(args, 0));
  // Both descriptions are fetched before anything is built, so waiting for the second leaves no
  // half-made object behind.
  QX_EXPECT(initial, describedRecord(cls, names::ooAttr));
  QX_EXPECT(free, describedRecord(cls, names::ooFreeFeat));
  const TermWord attributes = initial ? initialAttributes(RecordView(initial)) : noAttributes();
  // The free features get a new record for each object, with the label and arity of the
  // description. A class without any passes 0.
  const TermWord features = free ? qx_makeFreshRecord(qx_record(free)->label, qx_record(free)->arity) : 0;
  return args.result(1, makeObject(features, attributes, cls, machine.currentBoard)->term());
}

BuiltinStatus BIgetClass(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(object, args.constant<ObjectRecord>(0, "Object"));
  return args.result(1, object->objectClass->term());
}

BuiltinStatus BIcopyRecord(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(record, args.record(0, "Determined Record"));
  return args.result(1, qx_recordCopy(record));
}

// Classes and chunks.

BuiltinStatus BIclassNew(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(description, args.value(0));
  auto* cls = heapNew<ClassRecord>(machine.currentBoard);
  // The description is checked by the class itself while it takes it in. If it is refused, the new
  // class is not handed out.
  if (!cls->describe(description)) return raiseTypeError(0, "Class Description");
  // Each flag is set only if its argument is the name true; other values clear it.
  cls->assign(ClassFlag::Locking, args[1] == names::true_);
  cls->assign(ClassFlag::Sited, args[2] == names::true_);
  return args.result(3, cls->term());
}

// One body serves both queries, and the flag is fixed by the table entry.
template <ClassFlag Flag>
BuiltinStatus BIclassHas(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(cls, classAt(args, 0));
  return args.boolResult(1, cls->has(Flag));
}

BuiltinStatus BIchunkNew(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(record, args.record(0));
  return args.result(1, heapNew<ChunkConst>(machine.currentBoard, record)->term());
}

}  // namespace

// By now the state may have become an attribute record, so that is tried first and the value
// unified with the given variable. Otherwise the request goes to the distribution layer again. The
// attribute has only been waited for, not checked, so it must be tested for being a feature before
// the search.
BuiltinStatus BIatRedo(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(attribute, args.value(0));
  QX_EXPECT(self, currentSelf());
  if (const TermWord* attributes = qx_attributeRecord(self)) {
    const TermWord value = qx_isFeature(attribute) ? RecordView(*attributes).find(attribute) : 0;
    return value ? qx_unifyTerms(args[1], value) : raiseInvalidFeature();
  }
  const BuiltinStatus status =
      machine.onToplevel() ? distributionHooks.cellAtExchange(self->stateCell(), attribute, args[1])
                           : distributionHooks.cellAtAccess(self->stateCell(), attribute, qx_makeVariable());
  return status == StatusSuspend ? args.suspendOnInputs(2) : status;
}

const BuiltinDescriptor* mod_int_Object() {
  // The entries for applying, sending and new list no output, since they only queue a procedure
  // and pass their arguments on to it.
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<isConstOf<ObjectRecord>>},
      {"@", 1, 1, BIat},
      {"<-", 2, 0, BIassign},
      {"ooExch", 2, 1, BIexchange},
      {"ooGetLock", 1, 0, BIgetLock},
      {",", 2, 0, BIapplyMethod},
      {"send", 3, 0, BIsend},
      {"new", 3, 0, BInew},
      {"newObject", 1, 1, BInewObject},
      {"getClass", 1, 1, BIgetClass},
      {"copyRecord", 1, 1, BIcopyRecord},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Class() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<isConstOf<ClassRecord>>},
      {"new", 3, 1, BIclassNew},
      {"isLocking", 1, 1, BIclassHas<ClassFlag::Locking>},
      {"isSited", 1, 1, BIclassHas<ClassFlag::Sited>},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Chunk() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isChunk>}, {"new", 1, 1, BIchunkNew}, {}};
  return Table;
}
