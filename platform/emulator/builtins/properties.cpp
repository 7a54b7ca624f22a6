/*
 * Serves property reads and writes by looking the name up first among the system properties and,
 * when it is not there, in one dictionary of values that programs have put. A system property
 * answers through its own get and put functions, and the builtins raise an error where that
 * function is null. The builtins thus never reach a dictionary entry whose name is also a system
 * property. registerPropertyNames fills the map and makes the dictionary, so it has to run before
 * any lookup or put.
 */
#include "builtins/properties.h"

#include <unordered_map>

#include "builtins/args.h"
#include "builtins/system_properties.h"
#include "support/config.h"
#include "terms/roots.h"

namespace {

// Atoms never move, so their words serve as keys.
std::unordered_map<TermWord, const SystemProperty*> propertiesByName;
Root userProperties;

const SystemProperty* findSystemProperty(TermWord name) {
  const auto found = propertiesByName.find(name);
  return found == propertiesByName.end() ? nullptr : found->second;
}

// The value of the property that the first argument names, or 0 when there is no such property.
Expected<TermWord> getPropertyValue(const Args& args, const char* operation) {
  QX_EXPECT(name, args.atom(0));
  const SystemProperty* property = findSystemProperty(name);
  if (!property) return userProperty(name);
  // A property without a getter raises even under condGet, so the caller's default does not hide
  // that it exists.
  if (!property->get) return raiseException(atoms::error, atoms::system, operation, {name});
  return property->get();
}

BuiltinStatus putPropertyValue(TermWord name, TermWord value) {
  const SystemProperty* property = findSystemProperty(name);
  if (!property) {
    putUserProperty(name, value);
    return StatusProceed;
  }
  return property->put ? property->put(value)
                       : raiseException(atoms::error, atoms::system, "putProperty", {name});
}

BuiltinStatus BIpropertyGet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(value, getPropertyValue(args, "getProperty"));
  return value ? args.result(1, value)
               : raiseException(atoms::system, atoms::system, "getProperty", {args[0]});
}

BuiltinStatus BIpropertyCondGet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(value, getPropertyValue(args, "condGetProperty"));
  return args.result(2, value ? value : args[1]);
}

BuiltinStatus BIpropertyPut(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // Tested before the name is looked at, so inside a space even an unbound name raises here and
  // does not suspend.
  if (!machine.onToplevel()) return raiseGlobalState("putProperty");
  QX_EXPECT(name, args.atom(0));
  return putPropertyValue(name, args[1]);
}

}  // namespace

void registerPropertyNames() {
  for (const SystemProperty& property : systemProperties()) {
    // The map keeps the address of the table's element, so that table has to outlive it.
    propertiesByName[qx_atomFromString(property.name)] = &property;
  }
  userProperties = heapNew<DictionaryConst>(machine.rootBoard)->term();
  putUserProperty(qx_atomFromString("qx.home"), qx_atomFromString(config.home));
}

TermWord userProperty(TermWord nameAtom) { return qx_as<DictionaryConst>(userProperties)->get(nameAtom); }

void putUserProperty(TermWord nameAtom, TermWord value) {
  qx_as<DictionaryConst>(userProperties)->put(nameAtom, value);
}

const BuiltinDescriptor* mod_int_Property() {
  static const BuiltinDescriptor table[] = {
      {"get", 1, 1, BIpropertyGet},
      {"condGet", 2, 1, BIpropertyCondGet},
      {"put", 2, 0, BIpropertyPut},
      {},
  };
  return table;
}
