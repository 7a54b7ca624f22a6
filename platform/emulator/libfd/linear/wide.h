// The integers in which sums are computed.
//
// The coefficients of a linear sum add up to less than 2^62 and its terms lie below 2^27, so 128 bits hold
// every sum exactly, with room to spare.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

using Wide = __int128_t;

// A number as a field on the heap, which is less strictly aligned than wide integers are.
template <class Number>
class Packed {
 public:
  Packed(Number number = 0) : words_(std::bit_cast<Words>(number)) {}
  operator Number() const { return std::bit_cast<Number>(words_); }

 private:
  using Words = std::array<uint32_t, sizeof(Number) / sizeof(uint32_t)>;

  Words words_;
};
