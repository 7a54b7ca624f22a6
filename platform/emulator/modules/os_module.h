// The module OS: the host's files and descriptors (os_files.cpp), its sockets (os_sockets.cpp), and its
// processes, environment and clock (os_processes.cpp).
//
// No builtin blocks on a descriptor: it suspends its thread, and is called again from the start once the
// descriptor is ready. Connecting, accepting, looking a name up and OS.system do block the whole emulator.
#pragma once

#include "include/qx_types.h"

const BuiltinDescriptor* mod_int_OS();

#define QX_OS_BUILTIN(name, function, inputs, outputs) \
  BuiltinStatus function(TermWord* x, const int* locations);
#include "modules/os_module.def"
