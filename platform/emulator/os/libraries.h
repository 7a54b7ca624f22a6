// Native modules: shared libraries that reach the emulator only through the link vector handed to them.
#pragma once

#include <string>

struct LoadedLibrary {
  void* handle = nullptr;  // Null after a failure.
  std::string failure;
};

// Loads the file (a path, never a name to search for) and offers its `QX_linkFF` the system's version and the
// link vector. A library that lacks the function or declines stays loaded, since its initialisers have run.
LoadedLibrary osLoadLibrary(const char* path, const void* linkVector);

// The address of `name` or else of "_" and `name`, or null.
void* osGetProcAddress(void* library, const char* name);

void osFreeLibrary(void* library);
