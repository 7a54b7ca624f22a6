// The modules Pickle, URL and Distribution, and what start-up does for this folder.
#pragma once

#include "include/qx_types.h"

const BuiltinDescriptor* mod_int_Pickle();
const BuiltinDescriptor* mod_int_URL();
const BuiltinDescriptor* mod_int_Distribution();

// Makes the own site and the cached builtins `load` and `URL.load`, and joins the collector and the export
// check of variables.
void initMarshaler();
