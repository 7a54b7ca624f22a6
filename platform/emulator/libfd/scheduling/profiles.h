// One profile node for each class of scheduling propagator.
#pragma once

#include "machine/profile.h"

#define QX_SCHED_PROFILE(node, name) inline constinit ProfileNode node{name};
#include "libfd/scheduling/profiles.def"
