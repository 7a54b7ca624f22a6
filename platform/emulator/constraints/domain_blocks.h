// The two kinds of heap block that describe a finite domain with holes: a sorted list of intervals
// and a bit vector. Both are a count followed by that many items. Only `FiniteDomain` uses them.
#pragma once

#include <bit>
#include <cstdint>
#include <new>
#include <span>

#include "memory/heap.h"

// Whether the processor counts bits in one instruction. The build targets a baseline that lacks it, where
// the library counts them in a call; this is read before every count, so a count made before it is set at
// start-up only takes the slower way.
inline const bool processorCountsBits = [] {
#if defined(__x86_64__) && !defined(__POPCNT__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") != 0;
#else
  return false;
#endif
}();

// The number of set bits of the word.
inline int countBits(uint32_t word) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  if (processorCountsBits) {
    uint32_t count;
    asm("popcntl %1, %0" : "=r"(count) : "rm"(word) : "cc");
    return static_cast<int>(count);
  }
#endif
  return std::popcount(word);
}

// The integers from `left` to `right`, both included.
struct Interval {
  int left;
  int right;

  constexpr int size() const { return right - left + 1; }
  bool operator==(const Interval&) const = default;
};

template <class Block, class Item>
struct DomainBlock {
  int count;

  static size_t bytesFor(int count) { return sizeof(Block) + sizeof(Item) * count; }
  static Block* make(int count) { return new (qx_freeListAlloc(bytesFor(count))) Block{{count}}; }

  size_t bytes() const { return bytesFor(count); }
  void release() { qx_freeListFree(this, bytes()); }

  Item* data() { return reinterpret_cast<Item*>(this + 1); }
  std::span<Item> items() { return {data(), static_cast<size_t>(count)}; }
};

// Ascending intervals that neither overlap nor touch.
struct FDIntervals : DomainBlock<FDIntervals, Interval> {
  static constexpr uint32_t Kind = 1;

  // The index of the last interval that starts at or before `n`, or 0 when there is none.
  int find(int n) {
    int low = 0;
    for (int high = count - 1; low < high;) {
      const int middle = (low + high + 1) / 2;
      if (n < data()[middle].left) {
        high = middle - 1;
      } else {
        low = middle;
      }
    }
    return low;
  }
};

// Element e is bit e % 32 of word e / 32. The last word holds the largest element.
struct FDBitVector : DomainBlock<FDBitVector, uint32_t> {
  static constexpr uint32_t Kind = 2;
  static constexpr int WordBits = 32;

  // What to exclusive-or a word with so that the bits searched for are set.
  enum Search : uint32_t { Member = 0, Gap = ~0u };

  static constexpr int wordOf(int n) { return static_cast<unsigned>(n) / WordBits; }
  static constexpr uint32_t bitOf(int n) { return 1u << static_cast<unsigned>(n) % WordBits; }
  static constexpr uint32_t bitsFrom(int n) { return ~(bitOf(n) - 1); }
  static constexpr uint32_t bitsUpTo(int n) { return bitOf(n) | (bitOf(n) - 1); }

  bool test(int n) { return (data()[wordOf(n)] & bitOf(n)) != 0; }

  // The first member or gap at or above `n`; the first value beyond the vector when there is none.
  int scanUp(int n, Search search) {
    int index = wordOf(n);
    uint32_t word = (data()[index] ^ search) & bitsFrom(n);
    while (word == 0) {
      if (++index == count) return index * WordBits;
      word = data()[index] ^ search;
    }
    return index * WordBits + std::countr_zero(word);
  }

  // The last member or gap at or below `n`, or -1.
  int scanDown(int n, Search search) {
    int index = wordOf(n);
    uint32_t word = (data()[index] ^ search) & bitsUpTo(n);
    while (word == 0) {
      if (--index < 0) return -1;
      word = data()[index] ^ search;
    }
    return index * WordBits + (WordBits - 1 - std::countl_zero(word));
  }
};
