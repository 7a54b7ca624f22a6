// Lays sparse rows over each other in one array, like the teeth of combs. A row is found by its base:
// the entry for a column is at base + column, provided that the slot there is owned by the row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qxflex {

class Comb {
 public:
  struct Entry {
    int column;
    int value;
  };

  struct Slot {
    int owner = 0;  // Zero in a free slot.
    int value = 0;
  };

  // Rows are `width` columns wide.
  explicit Comb(int width) : width_(width), firstFreeAboveWidth_(width) {}

  // Where the search for room begins: at the first free slot, or after the end for a row that would
  // hardly fit into the gaps. A template always goes after the end.
  enum class Search { Gaps, End };

  // Returns the base. There is at least one entry, and columns ascend.
  int place(int owner, std::span<const Entry> entries, Search search = Search::Gaps);

  // Places the row behind everything else, so that no other row has its base.
  int append(int owner, std::span<const Entry> entries);

  const std::vector<Slot>& slots() const { return slots_; }

 private:
  using Word = uint64_t;
  static constexpr int WordBits = 64;

  int end() const { return static_cast<int>(slots_.size()); }
  bool isFree(int position) const { return position >= end() || slots_[position].owner == 0; }
  // Bit k says whether the slot at position + k is free.
  Word freeFrom(int position) const;
  int fill(int base, int owner, std::span<const Entry> entries);
  // The first base from `base` on that may fit a row whose first entry is in `column`.
  int skipFilledRun(int base, int column) const;

  std::vector<Slot> slots_;
  std::vector<Word> used_;  // A bit for each slot, so that the search tries many bases at a time.
  int width_;
  int firstFree_ = 0;
  // Slots below the width serve only low columns of rows based near 0, so they may stay free long after
  // those above them have filled. The first free slot above them lets a search step over that run.
  int firstFreeAboveWidth_;
};

}  // namespace qxflex
