#include "app/modules.h"

#include <utility>
#include <vector>

#include "builtins/control.h"
#include "builtins/debug_events.h"
#include "builtins/native_modules.h"
#include "builtins/objects.h"
#include "builtins/packed_strings.h"
#include "builtins/properties.h"
#include "builtins/registry.h"
#include "constraints/ct_variable.h"
#include "constraints/fd_variable.h"
#include "constraints/fs_variable.h"
#include "constraints/open_record.h"
#include "gc/collector.h"
#include "gc/side_tables.h"
#include "libdp/fault_module.h"
#include "machine/machine.h"
#include "machine/variable.h"
#include "pickle/pickle_modules.h"
#include "terms/printer.h"

#define QX_BASE_MODULE(name) const BuiltinDescriptor* mod_int_##name();
#define QX_SYSTEM_MODULE QX_BASE_MODULE
#include "app/modules.def"

namespace {

TermWord makeSitedBuiltin(const char* name, int inArity, int outArity, BuiltinFunction function) {
  return BuiltinConst::make(name, inArity, outArity, function, true)->term();
}

void printVariable(qxostream& stream, TermWord* cell, int depth) {
  const char* name = qx_getVarPrintName(qx_makeRef(cell));
  if (qx_isVarObject(*cell)) return qx_varPrint(stream, name, qx_varObject(*cell), depth);
  stream << name;
}

void fillBuiltinCache() {
  builtinCache.portSend = lookupBuiltin("Port.send");
  builtinCache.cellExchange = lookupBuiltin("Cell.exchangeFun");
  builtinCache.objectAssign = lookupBuiltin("Object.'<-'");
  builtinCache.delay = lookupBuiltin("Time.delay");
  builtinCache.unify = lookupBuiltin("Value.'='");
  builtinCache.dot = lookupBuiltin("Value.'.'");
  builtinCache.raise = lookupBuiltin("Exception.raise");
  builtinCache.raiseError = lookupBuiltin("Exception.raiseError");
  builtinCache.controlVarHandler = makeSitedBuiltin("controlVarHandler", 1, 0, BIcontrolVarHandler);
  builtinCache.atRedo = makeSitedBuiltin("atRedo", 2, 0, BIatRedo);
  builtinCache.fail = makeSitedBuiltin("fail", 0, 0, BIfail);
  builtinCache.unknown = makeSitedBuiltin("UNKNOWN", 0, 0, BIfail);
  builtinCache.load = makeSitedBuiltin("load", 2, 0, BIpickleLoad);
  builtinCache.urlLoad = makeSitedBuiltin("URL.load", 1, 1, BIurlLoad);
  builtinCache.obtainNative = makeSitedBuiltin("OBTAIN_NATIVE", 2, 1, BIobtainNative);
}

void markShortcuts() {
  static constexpr std::pair<const char*, BuiltinShortcut> Shortcuts[] = {
      {"Number.'+'", BuiltinShortcut::Add},     {"Number.'-'", BuiltinShortcut::Subtract},
      {"Int.'+1'", BuiltinShortcut::Increment}, {"Int.'-1'", BuiltinShortcut::Decrement},
      {"Value.'<'", BuiltinShortcut::Less},     {"Value.'=<'", BuiltinShortcut::LessEq},
      {"Value.'>'", BuiltinShortcut::Greater},  {"Value.'>='", BuiltinShortcut::GreaterEq},
  };
  for (const auto& [name, shortcut] : Shortcuts) lookupBuiltinConst(name)->shortcut = shortcut;
}

}  // namespace

void connectLayers() {
  printVariableHook = printVariable;
  initDebugHooks();
  collectorCallbacks.roots.push_back(copyPendingFaultHandlers);
  registerBitStringReader();
  registerByteStringReader();
  initFiniteDomains();
  fdThresholdOps = {fdThreshold, fdSetThreshold};
  initFiniteSets();
  initOpenRecords();
  initGenericConstraints();
}

void registerModules() {
  std::vector<ModuleDescriptor> base;
  std::vector<ModuleDescriptor> system;
#define QX_BASE_MODULE(name) base.push_back({#name, mod_int_##name});
#define QX_SYSTEM_MODULE(name) system.push_back({#name, mod_int_##name});
#include "app/modules.def"
  initModuleRegistry(base, system);
  fillBuiltinCache();
  markShortcuts();
  registerPropertyNames();
}
