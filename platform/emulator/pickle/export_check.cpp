/*
 * Runs the marshaler over a value into a stream that discards its bytes, and keeps only the
 * unbound variables and the non-exportables met on the way. exportCheck turns these into an error
 * or into export marks, while collectExportResources hands back the variables alone.
 */
#include "pickle/export_check.h"

#include <utility>

#include "machine/variable.h"
#include "pickle/marshaler.h"
#include "pickle/pickle_error.h"
#include "support/config.h"
#include "terms/list.h"

namespace {

// Keeps none of the bytes, only what the walk meets.
class CountingStream final : public MarshalStream {
 public:
  explicit CountingStream(TermWord value) { writeRootTerm(value, *this); }

  bool globalizes() const override { return false; }
  bool noteVariable(TermWord node) override {
    // The marshaler's beginConst passes its constants through here too, and those are no
    // resources.
    if (!qx_isDetermined(node)) resources = qx_makePair(node, resources);
    return true;
  }

  TermWord resources = atoms::nil;

 private:
  void spill() override { setWindow(scratch_, std::end(scratch_)); }

  uint8_t scratch_[256];
};

}  // namespace

BuiltinStatus exportCheck(TermWord value) {
  if (!config.kelmirMinimal) return StatusProceed;
  const CountingStream walk(value);
  if (walk.nogoods != atoms::nil) {
    return raisePickleError("export:nogoods", "Non-exportables found during export",
                            {{"Resources", walk.nogoods}, {"Contained in", value}});
  }
  // Reached only without nogoods, so a refused value leaves its variables unmarked.
  for (const TermWord resource : ListElements(walk.resources)) {
    if (qx_isRef(resource)) qx_ensureVarObject(qx_refCell(resource))->markExported();
  }
  return StatusProceed;
}

TermWord collectExportResources(TermWord value) {
  // Forced on so that handleNogood only collects, and does not call marshalSPP during a mere
  // count.
  const bool minimal = std::exchange(config.kelmirMinimal, true);
  const TermWord resources = CountingStream(value).resources;
  config.kelmirMinimal = minimal;
  return resources;
}
