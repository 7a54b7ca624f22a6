// The module Schedule: propagators of tasks that share unary and cumulative resources.
#pragma once

#include "include/qx_types.h"

// Names the profile nodes of the propagators.
void initScheduleProfiles();

const BuiltinDescriptor* mod_int_Schedule();
