// Sizes for the hash tables that take their keys modulo the size.
#pragma once

#include <algorithm>
#include <cstddef>

// The smallest prime that is at least `least` and at least 7.
constexpr size_t nextPrime(size_t least) {
  for (size_t candidate = std::max<size_t>(least, 7) | 1;; candidate += 2) {
    size_t divisor = 3;
    while (divisor * divisor <= candidate && candidate % divisor != 0) divisor += 2;
    if (divisor * divisor > candidate) return candidate;
  }
}
