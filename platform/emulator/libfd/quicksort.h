// The sort that orders tasks. It is not stable, and the order in which it leaves equal tasks decides what
// the scheduling propagators look at first, and so the shape of search trees. No other sort may stand in.
#pragma once

#include <algorithm>
#include <ranges>
#include <utility>

// Sorts the elements lo..hi, of which there is at least one, by Hoare's partition on the middle one.
template <class T>
void quicksort(T* items, int lo, int hi, const auto& less) {
  while (lo < hi) {
    const T pivot = items[(lo + hi) / 2];
    int i = lo, j = hi;
    while (i <= j) {
      while (less(items[i], pivot) && i < hi) ++i;
      while (less(pivot, items[j]) && j > lo) --j;
      if (i <= j) std::swap(items[i++], items[j--]);
    }
    // The parts are independent, and recursing into the smaller one bounds the depth.
    if (j - lo < hi - i) {
      quicksort(items, std::exchange(lo, i), j, less);
    } else {
      quicksort(items, i, std::exchange(hi, j), less);
    }
  }
}

void quicksort(std::ranges::contiguous_range auto&& items, const auto& less) {
  quicksort(std::ranges::data(items), 0, static_cast<int>(std::ranges::size(items)) - 1, less);
}
