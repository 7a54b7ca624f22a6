// Integer quotients that round towards a bound, for operands of either sign, and integer powers and roots.
#pragma once

#include <cstdint>

template <class Integer>
constexpr Integer floorDiv(Integer dividend, Integer divisor) {
  const Integer quotient = dividend / divisor, remainder = dividend % divisor;
  return quotient - (remainder != 0 && (remainder < 0) != (divisor < 0));
}

template <class Integer>
constexpr Integer ceilDiv(Integer dividend, Integer divisor) {
  return -floorDiv<Integer>(-dividend, divisor);
}

// base^exponent, or `cap` when that is less. Neither base nor exponent is negative, and the cap is positive.
constexpr int64_t cappedPower(int64_t base, int64_t exponent, int64_t cap) {
  if (exponent == 0 || base == 1) return 1;
  if (base == 0) return 0;
  int64_t power = 1;
  for (; exponent > 0; --exponent) {
    if (power > cap / base) return cap;
    power *= base;
  }
  return power < cap ? power : cap;
}

// The largest r with r^n ≤ value, for a value of at least 0 and n of at least 1.
constexpr int64_t floorRoot(int64_t value, int64_t n) {
  int64_t low = 0, high = value < (int64_t{1} << 31) ? value : int64_t{1} << 31;
  while (low < high) {
    const int64_t middle = low + (high - low + 1) / 2;
    if (cappedPower(middle, n, value + 1) <= value) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// The smallest r with r^n ≥ value.
constexpr int64_t ceilRoot(int64_t value, int64_t n) { return value <= 0 ? 0 : floorRoot(value - 1, n) + 1; }

static_assert(floorRoot(134217726, 2) == 11585 && ceilRoot(134212225, 2) == 11585 &&
              ceilRoot(134212226, 2) == 11586);
static_assert(floorRoot(26, 3) == 2 && ceilRoot(27, 3) == 3 && floorRoot(1, 5) == 1 && floorRoot(7, 1) == 7);
