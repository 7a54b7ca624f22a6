/*
 * Lists the living holders and, when the first is constructed, registers one root callback that
 * replaces each holder's record pointer by the result of qx_gcPropagator.
 */
#include "tests/support/constraints/kept_propagator.h"

#include <algorithm>
#include <vector>

#include "gc/collector.h"
#include "gc/copy.h"

namespace {

std::vector<KeptPropagator*>& kept() {
  // The vector is never freed, so holders destroyed late can still erase themselves.
  static auto& all = *new std::vector<KeptPropagator*>;
  return all;
}

}  // namespace

KeptPropagator::KeptPropagator(PropagatorRecord* record) : record_(record) {
  static const bool connected = [] {
    collectorCallbacks.roots.push_back([] {
      for (KeptPropagator* each : kept()) each->record_ = qx_gcPropagator(each->record_);
    });
    return true;
  }();
  (void)connected;
  kept().push_back(this);
}

KeptPropagator::~KeptPropagator() { std::erase(kept(), this); }
