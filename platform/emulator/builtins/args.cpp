#include "builtins/args.h"

#include "terms/virtual_string.h"

Expected<std::string> Args::virtualString(int index, const char* type) const {
  std::string text;
  QX_TRY(requireShape(qx_readVirtualString(slot(index), &text), index, type));
  return text;
}
