/*
 * Keeps a list of registered values and, in each pass, splits it by whether the collector has left
 * a forwarding mark in the value. Unreached values are then copied after all, paired with their
 * data and passed as one list to the handler in a new thread. Their registrations end there, even
 * without a handler.
 */
#include "gc/finalization.h"

#include <algorithm>
#include <vector>

#include "gc/copier.h"
#include "terms/extension.h"

namespace {

struct Registration {
  TermWord value;
  TermWord data;
};

std::vector<Registration> registrations;
TermWord finalizationHandler;

bool wasReached(const Registration& registration) {
  const TermWord value = registration.value;
  if (qx_isExtension(value)) return qx_extension(value)->forward != 0;
  return qx_gcCopyOf(qx_constObject(value)) || qx_isConst(value, ConstKind::Builtin);
}

}  // namespace

void qx_registerFinalization(TermWord value, TermWord data) {
  value = qx_deref(value);
  if (qx_isExtension(value) || qx_isConst(value)) registrations.push_back({value, data});
}

void qx_setFinalizationHandler(TermWord handler) { finalizationHandler = handler; }

void qx_gcFinalizationPass() {
  qx_gcTerm(&finalizationHandler);
  // The handler may itself reach registered values, so its copying is finished before wasReached
  // looks for marks.
  qx_gcProcessWork();

  // All are judged before any is copied, so that one's data does not keep another's value alive.
  const auto firstReady = std::stable_partition(registrations.begin(), registrations.end(), wasReached);
  for (auto& [value, data] : registrations) {
    qx_gcTerm(&value);
    qx_gcTerm(&data);
  }
  TermWord ready = atoms::nil;
  for (auto each = registrations.end(); each != firstReady;) {
    --each;
    ready = qx_makePair(qx_makePair(each->value, each->data), ready);
  }
  registrations.erase(firstReady, registrations.end());
  if (ready != atoms::nil && finalizationHandler) {
    qx_newRunnableThread(machine.rootBoard)->stack->pushCall(finalizationHandler, {ready});
  }
}
