/*
 * Converts numbers to and from text and compares integers that may be small words or GMP values.
 * qx_normalizeBigInt keeps one form per value by turning a big integer that fits into a small one,
 * and qx_numberEq depends on that. Program text writes the minus sign as ~, which is translated on
 * the way in and out. initBigIntMemory must run before GMP allocates anything, or blocks would go
 * back to an allocator that they did not come from.
 */
#include "terms/number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/characters.h"
#include "support/output_stream.h"

namespace {

// Always moves the block. The smaller size bounds the copy: growing from 16 to 24 bytes copies 16,
// and so does shrinking from 24 to 16.
void* qx_freeListRealloc(void* block, size_t oldSize, size_t newSize) {
  void* moved = qx_alignedFreeListAlloc(newSize);
  std::memcpy(moved, block, std::min(oldSize, newSize));
  qx_alignedFreeListFree(block, oldSize);
  return moved;
}

void dispose(BigIntConst* big) {
  mpz_clear(big->value);
  freeListDelete(big);
}

mpz_srcptr bigValue(TermWord big) { return static_cast<BigIntConst*>(qx_constObject(big))->value; }

// Moves past the prefix and answers the base, or 0 for a prefix that means nothing.
int readRadix(const char*& text) {
  // A lone 0 is decimal. In 017 the text moves on to the 1 and the base is 8; in 0x1F it moves on
  // to 1F and the base is 16; 09 answers 0.
  if (text[0] != '0' || text[1] == '\0') return 10;
  ++text;
  if (*text >= '0' && *text <= '7') return 8;
  switch (*text++) {
    case 'x':
    case 'X': return 16;
    case 'b':
    case 'B': return 2;
    default: return 0;
  }
}

// GMP would skip blanks anywhere and take a sign of its own. Blanks around the digits, and a minus sign in
// front of a plain decimal, have always been accepted.
bool isDigitRun(std::string_view text, bool maySign) {
  constexpr std::string_view Blanks = " \t\n\v\f\r";
  // For a text of blanks the search finds nothing and the minimum removes it all. The next line
  // then adds 1 to npos, which wraps to 0 and leaves the text empty.
  text.remove_prefix(std::min(text.find_first_not_of(Blanks), text.size()));
  text = text.substr(0, text.find_last_not_of(Blanks) + 1);
  if (maySign && text.starts_with('-')) text.remove_prefix(1);
  // Hex digits pass for every base, so 12f gets through as a decimal and is left for mpz_set_str
  // to reject.
  return !text.empty() && std::all_of(text.begin(), text.end(), isHexDigitChar);
}

const char* skipDigits(const char* text) {
  while (isDigitChar(*text)) ++text;
  return text;
}

std::string floatText(double value) {
  if (std::isnan(value)) return "nan";
  StringOutStream stream;
  stream.putDouble(value);
  std::string text = stream.take();
  // The language's floats always have a point, also in front of an exponent.
  if (std::isfinite(value) && text.find('.') == std::string::npos) {
    // Without an exponent the minimum picks the end of the text: 5 becomes 5.0, and 1e+20 becomes
    // 1.0e+20.
    text.insert(std::min(text.find('e'), text.size()), ".0");
  }
  return qx_removeChar(text, '+');
}

std::string bigIntText(mpz_srcptr value) {
  // The two extra bytes are for a minus sign and the final zero. The size may also be one digit
  // too large, so the text is cut to its real length afterwards.
  std::string text(mpz_sizeinbase(value, 10) + 2, '\0');
  text.resize(std::strlen(mpz_get_str(text.data(), 10, value)));
  return text;
}

}  // namespace

void initBigIntMemory() {
  mp_set_memory_functions(qx_alignedFreeListAlloc, qx_freeListRealloc, qx_alignedFreeListFree);
}

BigIntConst* qx_bigIntFromLong(long value) {
  BigIntConst* big = qx_makeBigInt();
  mpz_set_si(big->value, value);
  return big;
}

BigIntConst* qx_bigIntFromUnsigned(unsigned long value) {
  BigIntConst* big = qx_makeBigInt();
  mpz_set_ui(big->value, value);
  return big;
}

BigIntConst* qx_bigIntFromString(const char* decimal) {
  BigIntConst* big = qx_makeBigInt();
  mpz_set_str(big->value, decimal, 10);
  return big;
}

// Takes over the big integer: it is either freed here or lives on in the answered term, so the
// caller must not use the pointer afterwards.
TermWord qx_normalizeBigInt(BigIntConst* big) {
  if (mpz_cmpabs_ui(big->value, SmallIntMax) > 0) return big->term();
  const TermWord small = qx_makeSmallInt(static_cast<int>(mpz_get_si(big->value)));
  dispose(big);
  return small;
}

TermWord qx_intFromUnsignedLong(unsigned long value) {
  return value <= SmallIntMax ? qx_makeSmallInt(static_cast<int>(value))
                              : qx_bigIntFromUnsigned(value)->term();
}

long qx_clampInt(TermWord integer, long least, long most) {
  if (qx_isSmallInt(integer)) return std::clamp<long>(qx_smallIntValue(integer), least, most);
  const mpz_srcptr value = bigValue(integer);
  // A value that does not fit a long lies beyond both limits, so its sign alone decides.
  if (!mpz_fits_slong_p(value)) return mpz_sgn(value) < 0 ? least : most;
  return std::clamp(mpz_get_si(value), least, most);
}

IntOperand::IntOperand(TermWord integer) {
  if (!qx_isSmallInt(integer)) {
    value_ = bigValue(integer);
    return;
  }
  const int value = qx_smallIntValue(integer);
  limb_ = std::abs(value);
  // GMP gets a read-only view of the limb inside this operand, without allocating. The view is
  // valid only as long as the operand lives.
  value_ = mpz_roinit_n(small_, &limb_, value < 0 ? -1 : 1);
}

int qx_intCmp(TermWord a, TermWord b) {
  if (qx_isSmallInt(a) && qx_isSmallInt(b)) return qx_smallIntValue(a) - qx_smallIntValue(b);
  // Both temporaries last until the whole expression is done, so their limbs outlive the
  // comparison.
  return mpz_cmp(IntOperand(a), IntOperand(b));
}

bool qx_bigIntEq(TermWord a, TermWord b) {
  return qx_isBigInt(a) && qx_isBigInt(b) && mpz_cmp(bigValue(a), bigValue(b)) == 0;
}

// Numbers of different kinds are never equal, so 1 and 1.0 differ. Floats compare by value: a NaN
// is not even equal to itself.
bool qx_numberEq(TermWord a, TermWord b) {
  if (qx_isSmallInt(a)) return a == b;
  if (qx_isFloat(a)) return qx_isFloat(b) && qx_floatValue(a) == qx_floatValue(b);
  return qx_bigIntEq(a, b);
}

uint32_t qx_bigIntHash(TermWord big) {
  constexpr unsigned long LargestWordPrime = 4294967291;
  // The remainder is never negative, also for a negative integer: -1 gives 4294967290.
  return mpz_fdiv_ui(bigValue(big), LargestWordPrime);
}

// Answers 0, which is no term, for text that is no integer. For ~0x1F the sign is noted, 1F is
// read in base 16 as 31, and the result is -31. A minus sign after ~ is refused.
TermWord qx_intFromText(const char* text) {
  const bool negative = *text == '~';
  if (negative) ++text;
  const int radix = readRadix(text);
  if (radix == 0 || !isDigitRun(text, radix == 10 && !negative)) return 0;
  BigIntConst* big = qx_makeBigInt();
  if (mpz_set_str(big->value, text, radix) != 0) {
    dispose(big);
    return 0;
  }
  if (negative) mpz_neg(big->value, big->value);
  return qx_normalizeBigInt(big);
}

double qx_doubleFromText(const char* text) {
  std::string copy = text;
  // The exponent's sign is translated too, so 1.5e~3 is read as 1.5e-3.
  return std::strtod(qx_replaceChar(copy, '~', '-').c_str(), nullptr);
}

const char* qx_skipIntLiteral(const char* text) {
  if (*text == '~') ++text;
  return isDigitChar(*text) ? skipDigits(text) : nullptr;
}

const char* qx_skipFloatLiteral(const char* text) {
  text = qx_skipIntLiteral(text);
  if (!text || *text != '.') return nullptr;
  text = skipDigits(text + 1);
  // Digits after the point may be missing, but an exponent needs some: 1. is accepted whole, while
  // 1.5e answers null.
  return *text == 'e' || *text == 'E' ? qx_skipIntLiteral(text + 1) : text;
}

std::string qx_numberText(TermWord number) {
  std::string text = qx_isSmallInt(number) ? std::to_string(qx_smallIntValue(number))
                     : qx_isFloat(number)  ? floatText(qx_floatValue(number))
                                           : bigIntText(bigValue(number));
  return qx_replaceChar(text, '-', '~');
}
