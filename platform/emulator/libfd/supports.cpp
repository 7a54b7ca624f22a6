/*
 * Turns the marked values back into intervals and intersects a domain with them; the bits of the
 * 64-bit words are numbered by offset from `low_`.
 */
#include "libfd/supports.h"

#include <bit>
#include <vector>

#include "constraints/heap_array.h"

Supports::Supports(const FiniteDomain& domain)
    : low_(domain.min()), words_(scratchArray<uint64_t>(domain.isEmpty() ? 0 : domain.width() / Bits + 1)) {}

bool Supports::keepIn(FiniteDomain& domain) const {
  std::vector<Interval> runs;
  for (int64_t value = 0, end = Bits * std::ssize(words_); value < end;) {
    const uint64_t word = words_[value / Bits] >> value % Bits;
    if (word == 0) {
      value += Bits - value % Bits;
    } else if ((word & 1) == 0) {
      value += std::countr_zero(word);
    } else {
      // A run may go on in the next word.
      int64_t last = value + std::countr_one(word) - 1;
      // The shift above fills with zeros, so one count ends at the word's end at the latest. With
      // offsets 62 to 64 marked, the first gives last = 63 and the next word adds one.
      while (last + 1 < end && last % Bits == Bits - 1 && (words_[(last + 1) / Bits] & 1) != 0)
        last += std::countr_one(words_[(last + 1) / Bits]);
      runs.push_back({static_cast<int>(low_ + value), static_cast<int>(low_ + last)});
      value = last + 1;
    }
  }
  return keepIntervals(domain, runs);
}

bool keepIntervals(FiniteDomain& domain, std::span<Interval> intervals) {
  FiniteDomain kept;
  kept.initIntervals(intervals);
  const bool isLeft = domain.intersectWith(kept);
  kept.releaseDescriptor();
  return isLeft;
}
