// Any pickle body gives an error or a value, and a value is fit for the printer, the collector and the
// marshaler, whose output loads again.

#include <cstdlib>
#include <string>

#include "include/qx.h"
#include "support/config.h"
#include "support/diagnostics.h"
#include "terms/printer.h"
#include "tests/support/machine/test_machine.h"

namespace {

void exercise(TermWord loaded) {
  const Root value = loaded;
  qx_termText(value, 3, 5);
  TestMachine::collect();
  QX_Datum again{};
  if (QX_valueToDatum(value, &again) != StatusProceed) return;
  if (QX_datumToValue(again, qx_makeVariable()) != StatusProceed) std::abort();
  std::free(again.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const auto* const running = new TestMachine;
  diagnosticHooks.interrupt = nullptr;

  std::string body(data, data + size);
  const TermWord value = qx_makeVariable();
  if (QX_datumToValue({body.data(), body.size()}, value) == StatusProceed) exercise(value);
  if (qx_heapKilobytesInUse() > static_cast<size_t>(config.gcMinKb)) TestMachine::collect();
  return 0;
}
