// The arrays of a propagator: on the heap for what it keeps between runs, in scratch memory for the rest.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <type_traits>

#include "constraints/vectors.h"
#include "gc/copy.h"
#include "machine/cpi_heap.h"

// An array that a propagator owns. Its updateHeapRefs must call the array's, and its destructor frees it.
// Arrays of TermWord are taken to hold terms.
template <class T>
class HeapArray {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 4);

 public:
  HeapArray() = default;
  explicit HeapArray(int size) : items_(allocate(size)), size_(size) { std::ranges::fill(*this, T{}); }
  HeapArray(HeapArray&& other) noexcept
      : items_(std::exchange(other.items_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  HeapArray& operator=(HeapArray other) {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~HeapArray() { qx_freeListFree(items_, bytesFor(size_)); }

  static HeapArray copyOf(std::span<const T> items) {
    HeapArray array(static_cast<int>(items.size()));
    std::ranges::copy(items, array.begin());
    return array;
  }

  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() const { return items_; }
  T* begin() const { return items_; }
  T* end() const { return data() + size_; }
  T& back() const { return (*this)[size_ - 1]; }
  T& operator[](int index) const {
    assert(index >= 0 && index < size_);
    return data()[index];
  }

  // Keeps the first elements.
  void shrink(int size) { size_ = size; }

  // Keeps the first elements, and adds zeroes.
  void resize(int size) {
    HeapArray resized(size);
    std::copy_n(begin(), std::min(size, size_), resized.begin());
    *this = std::move(resized);
  }

  // In the fresh copy of a propagator.
  void updateHeapRefs() {
    T* original = std::exchange(items_, allocate(size_));
    if constexpr (std::is_same_v<T, TermWord>) {
      qx_gcFields(original, data(), size_);
    } else {
      std::copy_n(original, size_, data());
    }
  }

 private:
  static size_t bytesFor(int size) { return (size * sizeof(T) + 3) & ~size_t{3}; }
  static T* allocate(int size) {
    return size == 0 ? nullptr : static_cast<T*>(qx_freeListAlloc(bytesFor(size)));
  }

  Low<T> items_ = nullptr;
  int size_ = 0;
};

using TermArray = HeapArray<TermWord>;
using IntArray = HeapArray<int>;

// The elements of a checked vector, and room for `extra` more behind them.
inline TermArray makeTermArray(TermWord vector, int extra = 0) {
  TermArray array(vectorSize(vector) + extra);
  QX_getQxTermVector(vector, array.data());
  return array;
}

inline IntArray makeIntArray(TermWord vector, int extra = 0) {
  IntArray array(vectorSize(vector) + extra);
  QX_getCIntVector(vector, array.data());
  return array;
}

// An array that lasts until the run ends.
template <class T>
std::span<T> scratchArray(size_t size, const T& initial = T{}) {
  static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= 8);
  // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer.
  T* items = static_cast<T*>(cpiHeapAlloc(size * sizeof(T)));
  std::uninitialized_fill_n(items, size, initial);
  return {items, size};
}
