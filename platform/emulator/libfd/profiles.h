// One profile node for each class of finite-domain propagator.
#pragma once

#include "machine/profile.h"

#define QX_FD_PROFILE(node, name) inline constinit ProfileNode node{name};
#include "libfd/profiles.def"
