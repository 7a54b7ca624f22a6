/*
 * Makes a record of builtins for each module and keeps two dictionaries: one from a builtin's full
 * name to the builtin, one from a module's name to its record. initModuleRegistry creates both
 * before it registers anything, since the lookups by name read them. Base modules are built at
 * once and their builtins entered by name. System modules get a placeholder, which moduleByName
 * replaces by the real record on the first request, and their builtins are not entered in the
 * builtin dictionary.
 */
#include "builtins/registry.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "support/diagnostics.h"
#include "terms/entities.h"
#include "terms/roots.h"

namespace {

constexpr size_t LongestName = 254;

TermWord builtinDictionary;
TermWord moduleDictionary;

DictionaryConst* dictionary(TermWord term) { return qx_as<DictionaryConst>(term); }

void makeDictionary(TermWord& root) {
  root = heapNew<DictionaryConst>(qx_currentBoard())->term();
  // The collector is given the address of the variable, so that has to stay valid; both callers
  // pass a global.
  qx_gcProtect(&root);
}

template <class MakeBuiltin>
TermWord exportRecord(const BuiltinDescriptor* table, MakeBuiltin makeBuiltin) {
  std::vector<Field> fields;
  for (; table && table->name; ++table)
    fields.push_back({qx_atomFromString(table->name), makeBuiltin(*table)->term()});
  return qx_makeRecord(atoms::export_, fields);
}

TermWord makeBaseModuleRecord(const ModuleDescriptor& module) {
  return exportRecord(module.init(), [&](const BuiltinDescriptor& row) {
    // A name that starts with a letter stays bare and any other is quoted: is in Value becomes
    // Value.is, and = becomes Value.'='. The cast is needed because isalpha is undefined for
    // negative characters.
    const std::string quote = std::isalpha(static_cast<unsigned char>(row.name[0])) ? "" : "'";
    const std::string name = module.name + ("." + quote + row.name + quote);
    BuiltinConst* builtin = BuiltinConst::make(name.c_str(), row.inArity, row.outArity, row.function, false);
    dictionary(builtinDictionary)->put(builtin->name, builtin->term());
    return builtin;
  });
}

void registerBaseModules(std::span<const ModuleDescriptor> modules) {
  for (const ModuleDescriptor& module : modules) {
    dictionary(moduleDictionary)->put(qx_atomFromString(module.name), makeBaseModuleRecord(module));
  }
}

// A program asks for few of the system modules, so each one's record is made when it is first asked for.
// Their names are entered at once, in the order of the table, which the dictionary's list of keys follows.
const TermWord NotMadeYet = qx_makeSmallInt(0);
std::vector<ModuleDescriptor> unmadeSystemModules;

void registerSystemModules(std::span<const ModuleDescriptor> modules) {
  unmadeSystemModules.assign(modules.begin(), modules.end());
  for (const ModuleDescriptor& module : modules) {
    dictionary(moduleDictionary)->put(qx_atomFromString(module.name), NotMadeYet);
  }
}

TermWord makeSystemModule(TermWord nameAtom) {
  const std::string_view name = qx_literalPrintName(nameAtom);
  // The view makes this a comparison of characters, not of pointers. moduleByName comes here only
  // for a name that still has the placeholder, so the search finds an entry.
  const auto module = std::ranges::find(unmadeSystemModules, name, &ModuleDescriptor::name);
  const TermWord record = makeModuleRecord(module->init(), module->name, true);
  dictionary(moduleDictionary)->put(nameAtom, record);
  // Erasing invalidates the iterator, so it comes after the last use of module.
  unmadeSystemModules.erase(module);
  return record;
}

}  // namespace

void initModuleRegistry(std::span<const ModuleDescriptor> baseModules,
                        std::span<const ModuleDescriptor> systemModules) {
  makeDictionary(builtinDictionary);
  makeDictionary(moduleDictionary);
  registerBaseModules(baseModules);
  registerSystemModules(systemModules);
}

TermWord makeModuleRecord(const BuiltinDescriptor* table, const char* moduleName, bool sited) {
  const std::string module = moduleName ? moduleName : "";
  if (module.size() > LongestName) QX_error("module name too long: %s\n", moduleName);
  return exportRecord(table, [&](const BuiltinDescriptor& row) {
    std::string name = module.empty() ? row.name : module + "." + row.name;
    if (name.size() > LongestName) {
      QX_error("builtin name too long: %s.%s\n", module.c_str(), row.name);
      // A module name of 250 characters and a row name of 5 make 256 with the dot, and the last 2
      // are cut.
      name.resize(LongestName);
    }
    return BuiltinConst::make(name.c_str(), row.inArity, row.outArity, row.function, sited);
  });
}

TermWord moduleByName(TermWord nameAtom) {
  const TermWord module = dictionary(moduleDictionary)->get(nameAtom);
  // An unknown name gives 0, which is passed on; only the placeholder starts the making.
  return module == NotMadeYet ? makeSystemModule(nameAtom) : module;
}

TermWord allModuleNames() { return dictionary(moduleDictionary)->table->keysList(); }

BuiltinConst* builtinByName(TermWord nameAtom) {
  auto* builtin = qx_as<BuiltinConst>(dictionary(builtinDictionary)->get(nameAtom));
  if (!builtin) QX_warning("[builtin not found: %s]\n", qx_literalPrintName(nameAtom));
  return builtin;
}

void registerBuiltin(BuiltinConst* builtin) {
  dictionary(builtinDictionary)->put(builtin->name, builtin->term());
}

BuiltinConst* lookupBuiltinConst(const char* name) { return builtinByName(qx_atomFromString(name)); }

TermWord lookupBuiltin(const char* name) {
  const BuiltinConst* builtin = lookupBuiltinConst(name);
  return builtin ? builtin->term() : 0;
}
