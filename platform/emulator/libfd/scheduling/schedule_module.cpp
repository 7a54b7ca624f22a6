/*
 * Expands the shared .def lists into the module's table of builtins and the set-up of its profile
 * nodes, which runs before the table is handed out.
 */
#include "libfd/scheduling/schedule_module.h"

#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"

namespace {

constexpr BuiltinDescriptor Builtins[] = {
#define QX_SCHED_BUILTIN(name, inputs, outputs, function) {#name, inputs, outputs, function},
#include "libfd/scheduling/builtins.def"
    {},
};

}  // namespace

void initScheduleProfiles() {
#define QX_SCHED_PROFILE(node, name) node.init();
#include "libfd/scheduling/profiles.def"
}

const BuiltinDescriptor* mod_int_Schedule() {
  initScheduleProfiles();
  return Builtins;
}
