// The one way from the rest of the machine to the distribution layer, which fills every slot when it starts.
#pragma once

#include "common/pickle_format.h"
#include "terms/object.h"

struct FaultHandlerRequest;

// What becomes of a thread that asks for a distributed lock.
enum class LockAnswer {
  Owned,    // It holds the lock now.
  Refused,  // It runs the queued calls, and has no lock to release.
  Wait,     // It runs the queued calls, which end when it holds the lock.
};

struct DistributionHooks {
#define QX_HOOK(name, result, parameters, fallback) result(*name) parameters;
#define QX_SILENT_HOOK QX_HOOK
#include "machine/distribution_hooks.def"
};

extern DistributionHooks distributionHooks;
