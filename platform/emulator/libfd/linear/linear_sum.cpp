/*
 * Builds linear sums from the term vectors of a builtin call, and keeps them short while variables
 * turn into integers. The builders that take D append it with the coefficient -1, and most
 * builders pass their result through a check of its magnitude. Later mergeTerms or foldValues
 * moves integers into the constant c and marks their places as Cleared, and compact then closes
 * the gaps in both arrays. The arrays as and xs run in parallel, so each step must change them
 * together.
 */
#include "libfd/linear/linear_sum.h"

#include "support/output_stream.h"

namespace {

// Stands for a term until the next compaction drops it.
constexpr TermWord Cleared = 0;

// Takes the sum and hands it on, so that it can wrap a builder's result. It adds up in floating
// point, where a huge total cannot overflow. The constant is left out, which is 0 in the sums that
// come here.
LinearSum checkPrecision(LinearSum sum) {
  double magnitude = 0;
  for (int i = 0; i < sum.size(); ++i) magnitude += 1.0 * std::abs(sum.as[i]) * largestValue(sum.xs[i]);
  precisionWarning(magnitude);
  return sum;
}

// The extra entries at the end are left for the caller to fill.
CoefficientArray readCoefficients(TermWord vector, int extra) {
  CoefficientArray as(vectorSize(vector) + extra);
  int index = 0;
  for (const TermWord element : VectorElements(vector)) as[index++] = qx_smallIntValue(element);
  return as;
}

}  // namespace

// A number beyond a long is put together as high·2^64 + low, where the shift rounds down and low
// counts as unsigned. For -2^63 - 1, high is -1 and low is 2^63 - 1, and -2^64 + 2^63 - 1 is the
// number again.
TermWord wideToTerm(Wide number) {
  if (number == static_cast<long>(number)) return qx_intFromLong(static_cast<long>(number));
  BigIntConst* big = qx_bigIntFromLong(static_cast<long>(number >> 64));
  mpz_mul_2exp(big->value, big->value, 64);
  mpz_add_ui(big->value, big->value, static_cast<unsigned long>(number));
  return big->term();
}

CoefficientArray makeCoefficientArray(TermWord vector) {
  CoefficientArray as = readCoefficients(vector, 1);
  as.back() = -1;
  return as;
}

TermArray makeTermArrayWith(TermWord vector, TermWord last) {
  TermArray xs = makeTermArray(vector, 1);
  xs.back() = last;
  return xs;
}

int largestValue(TermWord term) { return FdVarView(term, ViewMode::Ask)->max(); }

// It only prints. The constraint is posted all the same.
void precisionWarning(double magnitude) {
  if (magnitude <= 0x1p52) return;
  standardOutput() << "System warning (finite domain module): \n"
                      "\tThe produced result might be incorrect due to\n"
                      "\tlimited precision of internal computation.";
}

void WeightedSum::negate() {
  c = -c;
  for (Packed<int64_t>& a : as) a = -a;
}

// For "x - 3 > 0" the sum is first negated to -x + 3, and then 1 is added, which gives -x + 4 ≤ 0,
// so x is at least 4. This changes the sum itself, so the caller must go on with the answered
// relation and not with its own.
RelationAtom WeightedSum::normalize(RelationAtom relation) {
  if (relation == RelationAtom::Eq || relation == RelationAtom::Neq) return relation;
  if (relation == RelationAtom::Geq || relation == RelationAtom::Greater) negate();
  // Over the integers, s < 0 is the same as s + 1 ≤ 0.
  if (isStrict(relation)) c = c + 1;
  return RelationAtom::Leq;
}

LinearSum LinearSum::initSum(TermWord xs, TermWord d) {
  CoefficientArray as(vectorSize(xs) + 1);
  std::ranges::fill(as, 1);
  as.back() = -1;
  return checkPrecision({{0, std::move(as)}, makeTermArrayWith(xs, d)});
}

LinearSum LinearSum::initWeighted(TermWord as, TermWord xs, TermWord d) {
  return checkPrecision({{0, makeCoefficientArray(as)}, makeTermArrayWith(xs, d)});
}

LinearSum LinearSum::initWeighted(TermWord as, TermWord xs) {
  return checkPrecision({{0, readCoefficients(as, 0)}, makeTermArray(xs)});
}

LinearSum LinearSum::initTernary(int a1, TermWord x1, int a2, TermWord x2, int a3, TermWord x3, int c) {
  const Packed<int64_t> as[] = {a1, a2, a3};
  const TermWord xs[] = {x1, x2, x3};
  return {{c, CoefficientArray::copyOf(as)}, TermArray::copyOf(xs)};
}

// With y = 4, 3·x + 2·y - x becomes 2·x + 8: y is folded into c, and the second x adds its -1 to
// the coefficient of the first.
void LinearSum::mergeTerms() {
  const std::span<const int> firstIndices = findEqualVars(xs);
  for (int i = 0; i < size(); ++i) {
    const int first = firstIndices[i];
    if (first == i) continue;
    if (first < 0) {
      // Widened before the multiplication, so that the product cannot overflow 64 bits.
      c = c + Wide{as[i]} * qx_smallIntValue(qx_deref(xs[i]));
    } else {
      as[first] = as[first] + as[i];
    }
    xs[i] = Cleared;
  }
  // Needed for coefficients too, as those of equal variables may have cancelled out to 0.
  compact();
}

// A term that has become 0 stays, since it adds nothing.
void LinearSum::foldValues() {
  bool hasFolded = false;
  for (int i = 0; i < size(); ++i) {
    const TermWord word = qx_deref(xs[i]);
    if (!qx_isSmallInt(word) || qx_smallIntValue(word) == 0) continue;
    c = c + Wide{as[i]} * qx_smallIntValue(word);
    xs[i] = Cleared;
    hasFolded = true;
  }
  if (hasFolded) compact();
}

// Works in place. The write index never passes the read index, so no entry is lost, and the order
// of the terms stays.
void LinearSum::compact() {
  int kept = 0;
  for (int i = 0; i < size(); ++i) {
    if (xs[i] == Cleared || as[i] == 0) continue;
    as[kept] = as[i];
    xs[kept++] = xs[i];
  }
  as.shrink(kept);
  xs.shrink(kept);
}
