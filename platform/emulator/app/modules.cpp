#include "app/modules.h"

#include <vector>

#include "builtins/registry.h"
#include "machine/machine.h"

#define QX_BASE_MODULE(name) const BuiltinDescriptor* mod_int_##name();
#define QX_SYSTEM_MODULE QX_BASE_MODULE
#include "app/modules.def"

namespace {

void fillBuiltinCache() {}

}  // namespace

void connectLayers() {}

void registerModules() {
  std::vector<ModuleDescriptor> base;
  std::vector<ModuleDescriptor> system;
#define QX_BASE_MODULE(name) base.push_back({#name, mod_int_##name});
#define QX_SYSTEM_MODULE(name) system.push_back({#name, mod_int_##name});
#include "app/modules.def"
  initModuleRegistry(base, system);
  fillBuiltinCache();
}
