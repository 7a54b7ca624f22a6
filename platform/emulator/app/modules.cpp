#include "app/modules.h"

#include <vector>

#include "builtins/debug_events.h"
#include "builtins/native_modules.h"
#include "builtins/packed_strings.h"
#include "builtins/properties.h"
#include "builtins/registry.h"
#include "constraints/finite_domain.h"
#include "machine/machine.h"

#define QX_BASE_MODULE(name) const BuiltinDescriptor* mod_int_##name();
#define QX_SYSTEM_MODULE QX_BASE_MODULE
#include "app/modules.def"

namespace {

void fillBuiltinCache() {
  builtinCache.obtainNative = BuiltinConst::make("OBTAIN_NATIVE", 2, 1, BIobtainNative, true)->term();
}

}  // namespace

void connectLayers() {
  initDebugHooks();
  registerBitStringReader();
  registerByteStringReader();
  fdThresholdOps = {fdThreshold, fdSetThreshold};
}

void registerModules() {
  std::vector<ModuleDescriptor> base;
  std::vector<ModuleDescriptor> system;
#define QX_BASE_MODULE(name) base.push_back({#name, mod_int_##name});
#define QX_SYSTEM_MODULE(name) system.push_back({#name, mod_int_##name});
#include "app/modules.def"
  initModuleRegistry(base, system);
  fillBuiltinCache();
  registerPropertyNames();
}
