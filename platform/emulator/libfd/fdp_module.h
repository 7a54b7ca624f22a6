// The module FDP: the builtins that impose finite-domain propagators, and those that choose a variable.
#pragma once

#include "include/qx_types.h"

// Names the profile nodes of the propagators.
void initFdProfiles();

const BuiltinDescriptor* mod_int_FDP();
