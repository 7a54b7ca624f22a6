// The terms that a function of the C interface is given as an array or as further arguments.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <span>
#include <vector>

#include "include/qx_types.h"

inline std::span<const TermWord> termArray(const TermWord* terms, int count) {
  return {terms, static_cast<size_t>(std::max(count, 0))};
}

// Declares `name` as the vector of the arguments that follow the parameter `count`.
#define QX_FURTHER_TERMS(name, count)                            \
  std::vector<TermWord> name(std::max(count, 0));                \
  va_list further;                                               \
  va_start(further, count);                                      \
  for (TermWord & term : name) term = va_arg(further, TermWord); \
  va_end(further)
