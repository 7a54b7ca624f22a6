// The normal form of linear constraints: a1·x1 + … + ak·xk + c, compared with 0 by =, ≠ or ≤. The right-hand
// side of a builtin is the last term, with the coefficient -1.
#pragma once

#include "constraints/propagator_base.h"
#include "libfd/linear/wide.h"
#include "libfd/relation.h"

using CoefficientArray = HeapArray<Packed<int64_t>>;

inline TermWord parameterTerm(Packed<int64_t> coefficient) { return qx_intFromLong(coefficient); }
TermWord wideToTerm(Wide number);

// What sums of terms and sums of products have in common.
struct WeightedSum {
  void negate();

  // Rewrites "this sum, the relation, 0" so that the relation is Eq, Neq or Leq, and answers which.
  RelationAtom normalize(RelationAtom relation);

  Packed<Wide> c = {};
  CoefficientArray as = {};
};

struct LinearSum : WeightedSum {
  // From checked arguments: Σ xs - d, Σ as·xs - d and Σ as·xs. They warn when the sum can be very large.
  static LinearSum initSum(TermWord xs, TermWord d);
  static LinearSum initWeighted(TermWord as, TermWord xs, TermWord d);
  static LinearSum initWeighted(TermWord as, TermWord xs);

  static LinearSum initTernary(int a1, TermWord x1, int a2, TermWord x2, int a3, TermWord x3, int c);

  int size() const { return xs.size(); }
  void updateHeapRefs() { collectFields(as, xs); }

  // Every run starts with this. Afterwards no variable occurs twice, and no coefficient is 0.
  void simplify() { isUnifyFlagged() ? mergeTerms() : foldValues(); }

  // Folds every integer into the constant, and adds up the coefficients of each variable.
  void mergeTerms();

  TermArray xs = {};

 private:
  void foldValues();
  void compact();
};

// The elements of a checked vector, and -1 for the right-hand side.
CoefficientArray makeCoefficientArray(TermWord vector);
TermArray makeTermArrayWith(TermWord vector, TermWord last);

// The largest value of an integer or a finite-domain variable.
int largestValue(TermWord term);

// Warns if the magnitudes of a sum's terms can add up to more than 2^52.
void precisionWarning(double magnitude);

class LinearPropagator : public Propagator {
 public:
  explicit LinearPropagator(LinearSum sum) : sum_(std::move(sum)) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(sum_); }

 protected:
  TermWord buildParameters(RelationAtom relation, const auto&... more) const {
    return makeParameters(sum_.as, sum_.xs, relationText(relation), wideToTerm(-sum_.c), more...);
  }

  LinearSum sum_;
};
