// Any text is either refused or assembled, and what --textmode makes of it assembles to the same bytes.

#include <cstdlib>

#include "pickleasm/pickleasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<PickleItem> items;
  try {
    items = readPickleText({reinterpret_cast<const char*>(data), size});
  } catch (const AsmError&) {
    return 0;
  }
  const std::vector<PickleItem> again = readPickleText(writePickleItems(items, PickleForm::Text));
  if (writePickleItems(again, PickleForm::Binary) != writePickleItems(items, PickleForm::Binary))
    std::abort();
  return 0;
}
