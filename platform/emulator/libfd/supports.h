// The values of a domain that some solution has been seen to use. A propagator that enumerates solutions
// marks their values, and then keeps only those.
#pragma once

#include <span>

#include "constraints/finite_domain.h"

class Supports {
 public:
  // For the values within the domain's present bounds.
  explicit Supports(const FiniteDomain& domain);

  void add(int64_t value) {
    const int64_t offset = value - low_;
    if (offset >= 0 && offset < Bits * std::ssize(words_))
      words_[offset / Bits] |= uint64_t{1} << offset % Bits;
  }

  // Keeps the supported values of the domain. False when none is left.
  bool keepIn(FiniteDomain& domain) const;

 private:
  static constexpr int Bits = 64;

  int low_;
  std::span<uint64_t> words_;
};

// Keeps the values of the domain that lie in the intervals, which may overlap. False when none is left.
bool keepIntervals(FiniteDomain& domain, std::span<Interval> intervals);
