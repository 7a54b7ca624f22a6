// How programs get at modules: the registered ones by name, and any other from a shared library.
#pragma once

#include "include/qx_types.h"

// OBTAIN_NATIVE(IsInternal Name ?Module). Libraries are never unloaded, and each request makes a new record.
BuiltinStatus BIobtainNative(TermWord* x, const int* locations);

// What a library is handed when it is loaded. Start-up fills it in.
inline const struct LinkVector* linkVector;
