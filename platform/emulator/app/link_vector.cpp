#include "app/link_vector.h"

#include <string_view>

#include "builtins/native_modules.h"
#include "common/identity.h"

static_assert(std::string_view(QX_VERSION) == SystemVersion);

#define QX_SLOT(slot, result, name, parameters) \
  static_assert(offsetof(LinkVector, name) == (slot) * sizeof(void*), "a row is out of its place");
#include "include/qx_slots.def"
#undef QX_SLOT

const LinkVector* buildLinkVector() {
  static constexpr LinkVector vector = {
#define QX_SLOT(slot, result, name, parameters) name,
#include "include/qx_slots.def"
#undef QX_SLOT
  };
  return linkVector = &vector;
}
