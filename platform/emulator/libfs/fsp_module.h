// The module FSP: one builtin for each finite-set propagator.
#pragma once

#include "include/qx_types.h"

// Names the profile nodes of the propagators.
void initFsProfiles();

const BuiltinDescriptor* mod_int_FSP();
