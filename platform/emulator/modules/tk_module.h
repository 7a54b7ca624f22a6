// The module Tk: sends terms as Tcl commands to the Tk host, which the program has started itself and whose
// answers it reads itself. The module also makes names for widgets, closes widgets and keeps groups of them.
#pragma once

#include "include/qx_types.h"

const BuiltinDescriptor* mod_int_Tk();
