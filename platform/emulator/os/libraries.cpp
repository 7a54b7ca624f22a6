/*
 * Loads native modules through the dynamic linker, hands them the link vector and looks up their
 * functions.
 */
#include "os/libraries.h"

#include <dlfcn.h>

#include <cstring>

#include "common/identity.h"

LoadedLibrary osLoadLibrary(const char* path, const void* linkVector) {
  // `dlopen` searches the system's directories for a name without a slash, so "a.so" becomes
  // "./a.so".
  const std::string file = std::string(std::strchr(path, '/') ? "" : "./") + path;
  // RTLD_NOW makes unresolved functions fail here instead of at their first call.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return {nullptr, dlerror()};

  using LinkFunction = int (*)(const char* version, const void* linkVector);
  const auto link = reinterpret_cast<LinkFunction>(osGetProcAddress(library, "QX_linkFF"));
  if (!link) return {nullptr, "QX_linkFF not found, maybe not exported from DLL?"};
  if (!link(SystemVersion, linkVector))
    return {nullptr, "call of 'QX_linkFF' failed, maybe recompilation needed?"};
  return {library, {}};
}

void* osGetProcAddress(void* library, const char* name) {
  void* address = dlsym(library, name);
  return address ? address : dlsym(library, (std::string("_") + name).c_str());
}

void osFreeLibrary(void* library) { dlclose(library); }
