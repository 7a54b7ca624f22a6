// One profile node for each class of scheduling propagator.
#pragma once

#include "machine/profile.h"

#define QX_SCHED_PROFILE(node, name) inline ProfileNode node;
#include "libfd/scheduling/profiles.def"
