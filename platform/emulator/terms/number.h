// Integers of any size, and the comparison of numbers.
//
// Every integer is normalised: a big integer never holds a value of the small range. Its limbs are heap
// blocks, so no GMP integer may outlive a collection except as a term.
#pragma once

#include <gmp.h>

#include <string>

#include "terms/const_object.h"

struct BigIntConst : ConstObject {
  static constexpr ConstKind Kind = ConstKind::BigInt;

  BigIntConst() : ConstObject(Kind) { mpz_init(value); }

  mpz_t value;
};

// Makes GMP allocate on the heap. Start-up calls it before the first big integer is made.
void initBigIntMemory();

inline bool qx_isBigInt(TermWord word) { return qx_isConst(word, ConstKind::BigInt); }
inline bool qx_isInt(TermWord word) { return qx_isSmallInt(word) || qx_isBigInt(word); }
inline bool qx_isNumber(TermWord word) { return qx_isInt(word) || qx_isFloat(word); }

// These are not normalised yet.
inline BigIntConst* qx_makeBigInt() { return freeListNew<BigIntConst>(); }
BigIntConst* qx_bigIntFromLong(long value);
BigIntConst* qx_bigIntFromUnsigned(unsigned long value);
BigIntConst* qx_bigIntFromString(const char* decimal);

// The term for a fresh big integer, which is given back if its value turns out small.
TermWord qx_normalizeBigInt(BigIntConst* big);

inline TermWord qx_intFromLong(long value) {
  return qx_fitsSmallInt(value) ? qx_makeSmallInt(static_cast<int>(value)) : qx_bigIntFromLong(value)->term();
}
TermWord qx_intFromUnsignedLong(unsigned long value);

// The value of an integer of either size, saturated at the given bounds.
long qx_clampInt(TermWord integer, long least, long most);

// Any integer as a read-only GMP operand, without allocation.
class IntOperand {
 public:
  explicit IntOperand(TermWord integer);
  IntOperand(const IntOperand&) = delete;
  IntOperand& operator=(const IntOperand&) = delete;

  operator mpz_srcptr() const { return value_; }

 private:
  mp_limb_t limb_ = 0;
  mpz_t small_;
  mpz_srcptr value_;
};

// Negative, zero or positive, for two integers of either size.
int qx_intCmp(TermWord a, TermWord b);

// True only when both are big integers.
bool qx_bigIntEq(TermWord a, TermWord b);

// Numbers of different kinds are never equal, and a NaN equals nothing.
bool qx_numberEq(TermWord a, TermWord b);

uint32_t qx_bigIntHash(TermWord big);

// The language's number text, with '~' for the minus sign.

// Decimal, or with the prefix 0x, 0b or 0. Answers 0 when the text is no integer.
TermWord qx_intFromText(const char* text);

// Whatever the C library reads of the text.
double qx_doubleFromText(const char* text);

// Where the literal at the start of the text ends, or null when there is none.
const char* qx_skipIntLiteral(const char* text);
const char* qx_skipFloatLiteral(const char* text);

std::string qx_numberText(TermWord number);
