/*
 * Makes objects and looks up features, methods and defaults through a class's description record.
 * ClassRecord::describe has to run first, because later lookups read the feature record and the
 * two dictionaries that it takes out of the description. A method call enters at
 * qx_classLookupMethod, which goes on to qx_classFillDefaults only when the message and the method
 * differ in shape. A missing record, field or dictionary travels on as 0, so lookups chain without
 * tests in between.
 */
#include "terms/object.h"

#include <algorithm>

namespace {

constexpr uint32_t WidestMessageWithFeatures = 99;

// The dereferenced field of a record that may be missing, or 0.
TermWord valueAt(TermWord record, TermWord feature) {
  const TermWord field = record ? qx_recordField(record, feature) : 0;
  return field ? qx_follow(field) : 0;
}

ArityWord arityOf(TermWord record) { return record ? RecordView(record).arity() : ArityWord::tuple(0); }

ProcedureConst* fallback(const ClassRecord* cls, TermWord feature, uint32_t arity) {
  // A procedure of another arity counts as none, so whoever gets one can rely on its argument
  // count.
  auto* procedure = qx_as<ProcedureConst>(valueAt(valueAt(cls->description, names::ooFallback), feature));
  return procedure && procedure->entry->arity == arity ? procedure : nullptr;
}

TermWord entryOf(const DictionaryConst* dictionary, TermWord key) {
  const TermWord value = dictionary ? dictionary->get(key) : 0;
  return value ? qx_follow(value) : 0;
}

}  // namespace

bool ClassRecord::describe(TermWord record) {
  description = record;
  const TermWord features = valueAt(record, names::ooFeat);
  unfreeFeatures = qx_isProperRecord(features) ? features : 0;
  fastMethods = qx_as<DictionaryConst>(valueAt(record, names::ooFastMeth));
  defaults = qx_as<DictionaryConst>(valueAt(record, names::ooDefaults));
  // The fields are already overwritten when this answers false; the earlier description is not
  // kept.
  return fastMethods && defaults;
}

TermWord ObjectRecord::feature(TermWord name) const {
  const TermWord own = valueAt(freeFeatures, name);
  return own ? own : valueAt(objectClass->unfreeFeatures, name);
}

ObjectRecord* makeObject(TermWord freeFeatures, TermWord attributes, ClassRecord* objectClass, Board* home) {
  auto* object = heapNew<ObjectRecord>(home, objectClass);
  object->attributes = attributes;
  object->freeFeatures = freeFeatures;
  // The flag is read at this moment, so Locking must be set before the object is made.
  if (objectClass->has(ClassFlag::Locking)) object->lock = heapNew<LockConst>(home);
  return object;
}

const char* qx_classPrintName(const ClassRecord* cls) {
  const TermWord name = cls ? valueAt(cls->description, names::ooPrintName) : 0;
  return qx_isLiteral(name) ? qx_literalPrintName(name) : "???";
}

TermWord qx_classFeature(const ClassRecord* cls, TermWord feature) {
  if (const TermWord field = valueAt(cls->description, feature)) return field;
  const TermWord shared = valueAt(valueAt(cls->description, names::ooFeat), feature);
  // The flag marks a feature that the class leaves without a value, so it is not given out as one.
  return shared == names::ooFreeFlag ? 0 : shared;
}

TermWord qx_objectFeatureList(const ObjectRecord* object) {
  return arityOf(object->objectClass->unfreeFeatures).featureList();
}

TermWord qx_classFeatureList(const ClassRecord* cls) { return arityOf(cls->description).featureList(); }

uint32_t qx_objectWidth(const ObjectRecord* object) {
  // Attributes held in a cell count as none here.
  const uint32_t attributes = qx_isRecord(object->attributes) ? arityOf(object->attributes).width() : 0;
  return attributes + arityOf(object->objectClass->unfreeFeatures).width();
}

uint32_t qx_classWidth(const ClassRecord* cls) { return arityOf(cls->description).width(); }

ProcedureConst* qx_classFallbackNew(const ClassRecord* cls) { return fallback(cls, atoms::new_, 3); }

ProcedureConst* qx_classFallbackApply(const ClassRecord* cls) { return fallback(cls, atoms::apply, 2); }

ProcedureConst* qx_classLookupMethod(const ClassRecord* cls, TermWord label, ArityWord arity,
                                     TermWord* values, bool& needsDefaults) {
  auto* method = qx_as<ProcedureConst>(entryOf(cls->fastMethods, label));
  // An unknown label leaves this false and the answer null. When the defaults do not fit, the
  // answer is null as well, but this stays true.
  needsDefaults = method && method->entry->arityWord != arity;
  return !needsDefaults || qx_classFillDefaults(cls, label, arity, values) ? method : nullptr;
}

// Walks the message and the defaults side by side, in one feature order. If b defaults to 7 among
// a, b and c, a message with a and c and the values 1 and 3 becomes 1 7 3. So `values` needs room
// for the width of the defaults, not just of the message. When it is null, only the fit is tested.
bool qx_classFillDefaults(const ClassRecord* cls, TermWord label, ArityWord arity, TermWord* values) {
  const TermWord record = entryOf(cls->defaults, label);
  if (!qx_isRecord(record)) return false;
  const RecordView defaults(record);
  if (defaults.arity().isTuple()) {
    // The message gives the first positions, and the defaults the rest.
    if (!arity.isTuple() || arity.width() > defaults.width()) return false;
  } else if (arity.width() > WidestMessageWithFeatures) {
    return false;
  }

  // The arguments change places, so they are gathered aside. Every argument left out must have a default,
  // even one that comes after an optional one.
  std::vector<TermWord> arguments(defaults.width());
  uint32_t consumed = 0;
  for (uint32_t index = 0; index < defaults.width(); ++index) {
    if (consumed < arity.width() && featureEq(arity.featureAt(consumed), defaults.arity().featureAt(index))) {
      if (values) arguments[index] = values[consumed];
      ++consumed;
      continue;
    }
    const TermWord value = qx_follow(defaults[index]);
    if (value == names::ooRequiredArg) return false;
    arguments[index] = value == names::ooDefaultVar ? qx_makeVariable() : value;
  }
  // A feature that the method lacks stalls the walk: a and z against defaults for a and b end with
  // one of two consumed.
  if (consumed != arity.width()) return false;
  if (values) std::ranges::copy(arguments, values);
  return true;
}
