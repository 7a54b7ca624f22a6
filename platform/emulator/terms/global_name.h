// The identity that a name, procedure, chunk, object or class keeps when it travels. The record is declared
// here because those values point to it and the collector marks it; the marshaler makes and sweeps them.
#pragma once

#include "include/qx_types.h"

struct BaseSite;

enum class GNameKind : uint8_t { Name = 0, Procedure = 1, Chunk = 3, Object = 4, Class = 5 };

// It comes from the non-moving allocator.
struct GName {
  TermWord value = 0;
  bool marked = false;    // Reached in this collection. The sweep clears it and keeps the site alive.
  bool immortal = false;  // The value is a named name, which lies outside the heap and never dies.
  GNameKind kind = GNameKind::Name;
  BaseSite* site = nullptr;
  uint64_t id = 0;
};
