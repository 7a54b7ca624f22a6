/*
 * Gives each hook a default that returns its fallback, after an error message unless the hook is
 * silent.
 */
#include "machine/distribution_hooks.h"

#include "support/diagnostics.h"

namespace {

void dpHookMissing(const char* name) { QX_error("'%s' called without DP library?", name); }

}  // namespace

constinit DistributionHooks distributionHooks = {
#define QX_SILENT_HOOK(name, result, parameters, fallback) [](auto...) -> result { return fallback; },
#define QX_HOOK(name, result, parameters, fallback) \
  [](auto...) -> result {                           \
    dpHookMissing(#name);                           \
    return fallback;                                \
  },
#include "machine/distribution_hooks.def"
};

// Adding a hook to the list or removing one changes the size, so this count must change with it.
static_assert(sizeof(DistributionHooks) == 35 * sizeof(void (*)()));
