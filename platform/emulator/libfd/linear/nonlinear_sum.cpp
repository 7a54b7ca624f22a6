/*
 * Stores a sum of products in flat arrays, and turns it into a linear sum once no product has more
 * than one open factor. All factors lie one after another in one array, and ends tells where each
 * product stops. The conversion multiplies the integers of each product into its coefficient,
 * using big integers, and gives up if the result would not fit.
 */
#include "libfd/linear/nonlinear_sum.h"

#include <gmpxx.h>

namespace {

// The coefficients' absolute values must add up to fewer than 2^62, so merging terms of the same
// variable later cannot overflow an int64_t either.
constexpr int CoefficientBits = 62;

// The terms of a linear sum cannot make up for a constant of this size, so larger ones mean the same.
constexpr int ConstantBits = 120;

bool isOpen(TermWord term) { return !qx_isSmallInt(qx_deref(term)); }

bool fits(const mpz_class& number, size_t bits) { return mpz_sizeinbase(number.get_mpz_t(), 2) <= bits; }

// The limbs hold the magnitude alone, so the sign is multiplied back in. A number of more than 120
// bits becomes 2^120 or -2^120.
Wide saturate(const mpz_class& number) {
  if (!fits(number, ConstantBits)) return sgn(number) * (Wide{1} << ConstantBits);
  return sgn(number) *
         (Wide{mpz_getlimbn(number.get_mpz_t(), 1)} << 64 | mpz_getlimbn(number.get_mpz_t(), 0));
}

// Multiplies the coefficient by the determined factors, and answers the open one or else 0.
TermWord reduceProduct(std::span<const TermWord> factors, mpz_class& coefficient) {
  TermWord open = 0;
  for (const TermWord factor : factors) {
    if (isOpen(factor)) {
      open = factor;
    } else {
      coefficient *= qx_smallIntValue(qx_deref(factor));
    }
  }
  return open;
}

}  // namespace

// For the products [x y] and [z], the factors are x y z d and the ends 2, 3, 4. The running count
// gives the ends, and d is a product of one factor.
NonlinearSum NonlinearSum::initProducts(TermWord as, TermWord products, TermWord d) {
  NonlinearSum sum{{0, makeCoefficientArray(as)}, IntArray(vectorSize(products) + 1)};
  int count = 0, index = 0;
  for (const TermWord product : VectorElements(products)) sum.ends[index++] = count += vectorSize(product);
  sum.ends.back() = count + 1;

  sum.factors = TermArray(count + 1);
  TermWord* next = sum.factors.data();
  for (const TermWord product : VectorElements(products)) next = QX_getQxTermVector(product, next);
  *next = d;

  double magnitude = 0;
  for (int i = 0; i < sum.size(); ++i) {
    long double largest = std::abs(sum.as[i]);
    for (const TermWord factor : sum.slice(sum.factors, i)) largest *= largestValue(factor);
    magnitude += largest;
  }
  precisionWarning(magnitude);
  return sum;
}

TermWord NonlinearSum::productsToTerm() const {
  ListBuilder list;
  for (int i = 0; i < size(); ++i) list.add(parameterTerm(slice(factors, i)));
  return list.finish();
}

// Leaves this sum as it is, so a caller can try again after an empty answer.
std::optional<LinearSum> NonlinearSum::toLinear() const {
  for (int i = 0; i < size(); ++i) {
    if (std::ranges::count_if(slice(factors, i), isOpen) > 1) return std::nullopt;
  }
  LinearSum linear{{0, CoefficientArray(size())}, TermArray(size())};
  // The constant starts at 0 and normalize adds at most 1, so the cast loses nothing.
  mpz_class constant = static_cast<long>(c), coefficientTotal;
  int count = 0;
  for (int i = 0; i < size(); ++i) {
    mpz_class coefficient = int64_t{as[i]};
    // A product without an open factor is a plain number and goes into the constant.
    if (const TermWord open = reduceProduct(slice(factors, i), coefficient)) {
      if (!fits(coefficientTotal += abs(coefficient), CoefficientBits)) return std::nullopt;
      linear.as[count] = coefficient.get_si();
      linear.xs[count++] = open;
    } else {
      constant += coefficient;
    }
  }
  linear.c = saturate(constant);
  linear.as.shrink(count);
  linear.xs.shrink(count);
  return linear;
}
