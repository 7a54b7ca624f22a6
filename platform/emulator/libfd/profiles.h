// One profile node for each class of finite-domain propagator.
#pragma once

#include "machine/profile.h"

#define QX_FD_PROFILE(node, name) inline ProfileNode node;
#include "libfd/profiles.def"
