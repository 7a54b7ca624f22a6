#include "support/stack.h"

#include <algorithm>

#include "support/diagnostics.h"

void* growStackArray(void* entries, size_t entrySize, size_t& capacity, size_t needed) {
  do {
    capacity = std::max<size_t>(capacity + capacity / 2, 64);
  } while (capacity < needed);
  void* grown = std::realloc(entries, capacity * entrySize);
  if (!grown) {
    QX_error("Cannot alloc stack memory at %s:%d.", "stack", 76);
    qx_fatalExit();
  }
  return grown;
}
