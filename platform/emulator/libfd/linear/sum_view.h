// A linear sum as one run sees it, and the reasoning on bounds that all linear propagators share.
//
// The domains must be distinct objects, as they are after LinearSum::simplify. They may belong to views or be
// private copies. A rule answers false when the sum cannot be what it asks for, and otherwise has reached its
// fixpoint.
#pragma once

#include <cstdlib>

#include "libfd/linear/linear_sum.h"

struct WideRange {
  Wide low;
  Wide high;
};

// a·x
struct Summand {
  WideRange over(int first, int last) const {
    return a > 0 ? WideRange{Wide{a} * first, Wide{a} * last} : WideRange{Wide{a} * last, Wide{a} * first};
  }
  WideRange range() const { return over(x->min(), x->max()); }

  // The distance between its extremes.
  Wide spread() const { return Wide{std::abs(a)} * x->width(); }

  int64_t a;
  FiniteDomain* x;
};

struct SumView {
  SumView(std::span<Summand> summands, Wide constant) : summands(summands), constant(constant) {}
  SumView(const LinearSum& sum, const FdViews& views);

  WideRange range() const;
  bool isDetermined() const;

  bool keepZero() const;
  bool keepAtMostZero() const;

  // Does nothing while more than one term is open, and then answers PropSleep.
  PropagateResult excludeZero() const;

  std::span<Summand> summands;
  Wide constant;
};
