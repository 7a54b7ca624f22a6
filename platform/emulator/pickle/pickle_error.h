// The exceptions of saving, loading and exporting: error(dp(generic Key Message Info) debug:unit).
#pragma once

#include <initializer_list>

#include "include/qx_types.h"

// One Label#Value of the list Info.
struct ErrorDetail {
  ErrorDetail(const char* label, TermWord value) : label(label), value(value) {}
  ErrorDetail(const char* label, const char* text);  // As an atom.

  const char* label;
  TermWord value;
};

TermWord makePickleError(const char* key, const char* message, std::initializer_list<ErrorDetail> info);
BuiltinStatus raisePickleError(const char* key, const char* message, std::initializer_list<ErrorDetail> info);
