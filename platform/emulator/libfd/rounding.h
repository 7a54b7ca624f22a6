// Integer quotients that round towards a bound, for operands of either sign.
#pragma once

template <class Integer>
constexpr Integer floorDiv(Integer dividend, Integer divisor) {
  const Integer quotient = dividend / divisor, remainder = dividend % divisor;
  return quotient - (remainder != 0 && (remainder < 0) != (divisor < 0));
}

template <class Integer>
constexpr Integer ceilDiv(Integer dividend, Integer divisor) {
  return -floorDiv<Integer>(-dividend, divisor);
}
