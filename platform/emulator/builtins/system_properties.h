// The table of the system properties. A name without a point is a group, which reads and writes the
// properties under it as one record.
#pragma once

#include <functional>
#include <span>

#include "include/qx_types.h"

struct SystemProperty {
  const char* name;
  std::function<TermWord()> get;                          // Empty when it has no value.
  std::function<BuiltinStatus(TermWord value)> put = {};  // Empty when it cannot be written.
};

std::span<const SystemProperty> systemProperties();
