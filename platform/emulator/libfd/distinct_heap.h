// The scratch memory of the domain-consistent all-different propagator, whose graph can be far larger than
// what other runs need. A run takes its records by moving a pointer and gives them all back at once at its
// end. The memory stays for the next run, in one block that grows to what the largest run has needed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

class DistinctHeap {
 public:
  static constexpr size_t Unit = 1'000'000;

  DistinctHeap() = default;
  DistinctHeap(const DistinctHeap&) = delete;
  DistinctHeap& operator=(const DistinctHeap&) = delete;
  ~DistinctHeap();

  // An array for the current run. Without memory the process ends.
  template <class T>
  std::span<T> array(size_t count, const T& initial = T{}) {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= alignof(std::max_align_t));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer.
    T* items = static_cast<T*>(allocate(count * sizeof(T)));
    std::uninitialized_fill_n(items, count, initial);
    return {items, count};
  }

  // After every run.
  void reset();

  // What the last run took, in all blocks.
  size_t bytesOfLastRun() const { return usedByLastRun_; }

 private:
  void* allocate(size_t bytes);
  void takeBlock(size_t size);

  std::byte* block_ = nullptr;
  size_t blockSize_ = 0;
  size_t used_ = 0;
  size_t usedByRun_ = 0;  // In all blocks.
  size_t usedByLastRun_ = 0;
  std::vector<std::byte*> retired_;
};

inline DistinctHeap distinctHeap;
