#include "libdp/object_variable.h"

#include "gc/copy.h"
#include "memory/low_allocator.h"
#include "pickle/global_names.h"
#include "pickle/site.h"
#include "terms/record.h"

namespace {

DistOprxyVariable* placeholderIn(TermWord term) {
  return dynamic_cast<DistOprxyVariable*>(DistVariable::in(qx_deref(term)));
}

// A class from a message that turned out to be malformed was never finished.
ClassRecord* asUsableClass(TermWord word) {
  auto* cls = qx_as<ClassRecord>(word);
  return cls && cls->fastMethods && cls->defaults ? cls : nullptr;
}

}  // namespace

void DistOprxyVariable::gcRecurse() {
  DistVariable::gcRecurse();
  qx_gcMarkGName(name_);
  qx_gcTerm(&class_.value);
  if (!class_.value) class_.name.site->marked = true;
}

BuiltinStatus DistOprxyVariable::unify(TermWord* cell, TermWord* otherCell, bool tentative) {
  return qx_varBind(qx_varObject(*otherCell), otherCell, qx_makeRef(cell), tentative);
}

BuiltinStatus DistOprxyVariable::bind(TermWord* cell, TermWord /*value*/, bool /*tentative*/) {
  return qx_suspendOn(qx_makeRef(cell));
}

TermWord DistOprxyVariable::statusTerm() { return qx_makeTuple(atoms::det, {atoms::object}); }

const GName* DistOprxyVariable::className() const {
  return class_.value ? globalizeConst(qx_constObject(class_.value)) : &class_.name;
}

// The class may have come since the reference did. From now on it is held, so that it is there for the
// answer.
void DistOprxyVariable::need(TermWord* /*cell*/) {
  if (std::exchange(isRequested_, true)) return;
  const TermWord known = class_.value ? class_.value : gnameFind(&class_.name);
  if (asUsableClass(known)) class_.value = known;
  entry->send(entry->home, {asUsableClass(known) ? MessageKind::GetObject : MessageKind::GetObjectAndClass});
}

bool DistOprxyVariable::receive(const ObjectDescription& description) {
  ClassRecord* cls = asUsableClass(description.objectClass ? description.objectClass : class_.value);
  auto* state = qx_as<CellConst>(description.stateCell);
  auto* lock = qx_as<LockConst>(description.lock);
  const TermWord features = description.freeFeatures;
  if (!isRequested_ || !cls || !state || (!lock && description.lock != names::unit) ||
      !qx_isRecord(features)) {
    return false;
  }
  auto* object = heapNew<ObjectRecord>(machine.rootBoard, cls);
  object->setState(state);
  object->lock = lock;
  object->freeFeatures = features == atoms::nil ? 0 : features;
  object->gname = name_;
  name_->value = object->term();

  auto* borrowed = static_cast<BorrowEntry*>(entry);
  become(object->term());
  borrowed->retire(object->term());
  return true;
}

void makeObjectProxyVariable(BorrowEntry& entry, const GName& name, const NameOrValue& objectClass) {
  auto* entered = lowNew<GName>(name);
  entry.kind = EntryKind::Placeholder;
  entry.entity = qx_makeCell((new DistOprxyVariable(entry, entered, objectClass))->word());
  gnameAdd(entered, entry.entity);
}

bool isObjectOrPlaceholder(TermWord term) {
  return qx_as<ObjectRecord>(qx_deref(term)) || placeholderIn(term);
}

bool onGetObject(OwnerEntry& entry, const Message& message) {
  const auto* object = entry.entityAs<ObjectRecord>();
  if (!object) return false;
  const bool withClass = message.kind == MessageKind::GetObjectAndClass;
  entry.send(message.sender,
             {.kind = withClass ? MessageKind::SendObjectAndClass : MessageKind::SendObject,
              .object = {.freeFeatures = object->freeFeatures ? object->freeFeatures : atoms::nil,
                         .stateCell = object->attributes,
                         .lock = object->lock ? object->lock->term() : names::unit,
                         .objectClass = object->objectClass->term()}});
  return true;
}

bool onSendObject(BorrowEntry& entry, const Message& message) {
  DistOprxyVariable* placeholder =
      entry.kind == EntryKind::Placeholder ? placeholderIn(entry.entity) : nullptr;
  return placeholder && placeholder->receive(message.object);
}
