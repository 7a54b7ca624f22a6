// A propagator record that a test holds across runs of the machine. Collections move records as they move
// terms, so a bare pointer is good only until the next one. This one is kept up to date, and becomes null
// once the propagator has ended or its space has gone.
#pragma once

#include "machine/propagator.h"

class KeptPropagator {
 public:
  explicit KeptPropagator(PropagatorRecord* record = nullptr);
  KeptPropagator(const KeptPropagator&) = delete;
  KeptPropagator& operator=(const KeptPropagator&) = delete;
  ~KeptPropagator();

  KeptPropagator& operator=(PropagatorRecord* record) {
    record_ = record;
    return *this;
  }

  bool hasEnded() const { return !record_ || record_->isDead(); }
  const Propagator* propagator() const { return record_ ? record_->propagator.get() : nullptr; }

 private:
  PropagatorRecord* record_;
};
