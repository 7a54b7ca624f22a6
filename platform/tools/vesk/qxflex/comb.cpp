#include "qxflex/comb.h"

#include <algorithm>
#include <bit>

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
  // The first base from there at which all entries find free slots. A block of bases is given up as
  // soon as one entry has no free slot for any of them.
  const int first = entries.front().column;
  for (int base = std::max(0, position - first);; base += WordBits) {
    base = skipFilledRun(base, first);
    Word fits = ~Word{0};
    for (auto entry = entries.begin(); fits && entry != entries.end(); ++entry)
      fits &= freeFrom(base + entry->column);
    if (fits) return fill(base + std::countr_zero(fits), owner, entries);
  }
}

Comb::Word Comb::freeFrom(int position) const {
  const auto word = [&](size_t index) { return index < used_.size() ? used_[index] : Word{0}; };
  const size_t index = static_cast<size_t>(position) / WordBits;
  const int shift = position % WordBits;
  const Word used = shift == 0 ? word(index) : word(index) >> shift | word(index + 1) << (WordBits - shift);
  return ~used;
}

int Comb::skipFilledRun(int base, int column) const {
  const int slot = base + column;
  return slot >= width_ && slot < firstFreeAboveWidth_ ? firstFreeAboveWidth_ - column : base;
}

int Comb::append(int owner, std::span<const Entry> entries) { return fill(end(), owner, entries); }

int Comb::fill(int base, int owner, std::span<const Entry> entries) {
  slots_.resize(std::max(end(), base + entries.back().column + 1));
  used_.resize((slots_.size() + WordBits - 1) / WordBits);
  for (const Entry& entry : entries) {
    const int position = base + entry.column;
    slots_[position] = {owner, entry.value};
    used_[position / WordBits] |= Word{1} << (position % WordBits);
  }
  while (!isFree(firstFree_)) ++firstFree_;
  while (!isFree(firstFreeAboveWidth_)) ++firstFreeAboveWidth_;
  return base;
}

}  // namespace qxflex
