// The modules of builtins. Compiled code names the builtins of the base modules directly, so those can be
// pickled; the system modules are bound to this site, and programs get them as records.
#pragma once

#include <span>

#include "terms/procedure.h"

// A module Name has the function mod_int_Name, which answers its table.
struct ModuleDescriptor {
  const char* name;
  const BuiltinDescriptor* (*init)();
};

// Start-up calls it once.
void initModuleRegistry(std::span<const ModuleDescriptor> baseModules,
                        std::span<const ModuleDescriptor> systemModules);

// export(name:Builtin ...). The table and the module name may be null.
TermWord makeModuleRecord(const BuiltinDescriptor* table, const char* moduleName, bool sited);

// The record of a registered module, or 0.
TermWord moduleByName(TermWord nameAtom);
TermWord allModuleNames();

// A base builtin by its full name, such as Value.'='. These warn and answer 0 or null when there is none.
TermWord lookupBuiltin(const char* name);
BuiltinConst* lookupBuiltinConst(const char* name);
BuiltinConst* builtinByName(TermWord nameAtom);

// Makes a builtin that a layer creates when it starts known by its name, as the base builtins are.
void registerBuiltin(BuiltinConst* builtin);
