#include "modules/os_module.h"

const BuiltinDescriptor* mod_int_OS() {
  static constexpr BuiltinDescriptor Table[] = {
#define QX_OS_BUILTIN(name, function, inputs, outputs) {name, inputs, outputs, function},
#include "modules/os_module.def"
      {}};
  return Table;
}
