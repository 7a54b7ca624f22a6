#include "qxflex/comb.h"

#include <algorithm>

namespace qxflex {
namespace {

// Rows fuller than this seldom fit into gaps, so they are not tried there.
constexpr int MaxGapEntries = 4;
constexpr int MaxGapPercent = 15;

}  // namespace

int Comb::place(int owner, std::span<const Entry> entries, Search search) {
  const int count = static_cast<int>(entries.size());
  const bool dense = count > MaxGapEntries || count * 100 > width_ * MaxGapPercent;
  const int position = search == Search::End || dense ? end() : firstFree_;
  int base = std::max(0, position - entries.front().column);
  while (!std::ranges::all_of(entries, [&](const Entry& entry) { return isFree(base + entry.column); }))
    ++base;
  return fill(base, owner, entries);
}

int Comb::append(int owner, std::span<const Entry> entries) { return fill(end(), owner, entries); }

int Comb::fill(int base, int owner, std::span<const Entry> entries) {
  slots_.resize(std::max(end(), base + entries.back().column + 1));
  for (const Entry& entry : entries) slots_[base + entry.column] = {owner, entry.value};
  while (!isFree(firstFree_)) ++firstFree_;
  return base;
}

}  // namespace qxflex
