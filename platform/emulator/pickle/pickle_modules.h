// The modules Pickle, URL and Distribution, and what start-up does for this folder.
#pragma once

#include "include/qx_types.h"

const BuiltinDescriptor* mod_int_Pickle();
const BuiltinDescriptor* mod_int_URL();
const BuiltinDescriptor* mod_int_Distribution();

BuiltinStatus BIpickleLoad(TermWord* x, const int* locations);
BuiltinStatus BIurlLoad(TermWord* x, const int* locations);

// Makes the own site, and joins the collector's sweeps and the export check of variables.
void initMarshaler();
