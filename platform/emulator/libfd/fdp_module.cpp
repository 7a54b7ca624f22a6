/*
 * Names the profile nodes before it hands out the builtin table, which an empty descriptor ends;
 * both are expanded from .def lists.
 */
#include "libfd/fdp_module.h"

#include "libfd/builtins.h"
#include "libfd/profiles.h"

namespace {

constexpr BuiltinDescriptor Builtins[] = {
#define QX_FDP_BUILTIN(name, inputs, outputs, function) {#name, inputs, outputs, function},
#include "libfd/builtins.def"
    {},
};

}  // namespace

void initFdProfiles() {
#define QX_FD_PROFILE(node, name) node.init();
#include "libfd/profiles.def"
}

const BuiltinDescriptor* mod_int_FDP() {
  initFdProfiles();
  return Builtins;
}
