/*
 * Finds a module for a program, either among the registered ones or by loading a shared library
 * and calling its init function. BIobtainNative chooses the way and works out path and symbol;
 * loadModule then loads, looks up the symbol and wraps the returned descriptor table in a module
 * record. The link vector must be set before the first load, as it is handed to each library.
 */
#include "builtins/native_modules.h"

#include "builtins/args.h"
#include "builtins/registry.h"
#include "os/files.h"
#include "os/libraries.h"
#include "support/config.h"

namespace {

using InitFunction = const BuiltinDescriptor* (*)(const char* moduleName, int sited);

// The file is looked for only after loading has failed, to tell a missing file from one that is
// there but cannot be loaded. Only the second case carries the loader's reason.
BuiltinStatus raiseLoadError(const std::string& path, const std::string& reason) {
  const TermWord file = qx_atomFromString(path);
  if (!osFileExists(path.c_str())) return raiseException(atoms::system, atoms::foreign, "dlOpen", {file});
  return raiseException(atoms::error, atoms::foreign, "dlOpen", {file, qx_atomFromString(reason)});
}

// Without a module name, the library may give itself one.
BuiltinStatus loadModule(const Args& args, const std::string& path, const std::string& initSymbol,
                         const char* moduleName) {
  const LoadedLibrary library = osLoadLibrary(path.c_str(), linkVector);
  if (!library.handle) return raiseLoadError(path, library.failure);
  const auto init = reinterpret_cast<InitFunction>(osGetProcAddress(library.handle, initSymbol.c_str()));
  if (!init) return raiseException(atoms::error, atoms::foreign, "cannotFindQxInitModule", {args[1]});
  // The symbol is itself the character array, so its address is the name. Without the symbol the
  // name stays null, and init is called with that.
  if (!moduleName) moduleName = static_cast<const char*>(osGetProcAddress(library.handle, "qx_module_name"));
  return args.result(2, makeModuleRecord(init(moduleName, 1), moduleName, true));
}

}  // namespace

BuiltinStatus BIobtainNative(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(name, args.virtualString(1));
  // A byte string may hold a zero, which would cut the path short and name another file.
  if (name.find('\0') != std::string::npos) return raiseTypeError(1, "VirtualString");
  if (args[0] != names::true_) return loadModule(args, name, "qx_init_module", nullptr);
  // An internal module that is already registered needs no library.
  if (const TermWord module = moduleByName(qx_atomFromString(name))) return args.result(2, module);
  // For the name Foo this loads Foo.so from the emulator's directory and calls mod_int_Foo.
  return loadModule(args, config.emulatorDirectory + ("/" + name + ".so"), "mod_int_" + name, name.c_str());
}
