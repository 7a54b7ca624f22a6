// A sum of products: a1·Π1 + … + ak·Πk + c. A product can be of any size, so whatever may not fit a machine
// word is computed with big integers.
#pragma once

#include <optional>

#include "libfd/linear/linear_sum.h"

struct NonlinearSum : WeightedSum {
  // From checked arguments, with d as the last product. It warns when the sum can be very large.
  static NonlinearSum initProducts(TermWord as, TermWord products, TermWord d);

  int size() const { return as.size(); }
  void updateHeapRefs() { collectFields(as, ends, factors); }

  // The part that belongs to one product, of the factors or of an array that has an entry for each.
  template <std::ranges::contiguous_range Entries>
  auto slice(const Entries& entries, int product) const {
    const auto first = std::ranges::data(entries);
    return std::span(first + (product == 0 ? 0 : ends[product - 1]), first + ends[product]);
  }

  // A list of lists.
  TermWord productsToTerm() const;

  // Empty while some product has two open factors, or the coefficients would be too large for a linear sum.
  std::optional<LinearSum> toLinear() const;

  IntArray ends = {};  // Where the factors of each product end.
  TermArray factors = {};
};
