// A vector for tables that can grow to many megabytes. From the size of a large page on, it asks for those:
// faulting such a table in by small pages costs more than all the work that is done with it.
#pragma once

#include <new>
#include <vector>

#include "os/virtual_memory.h"

template <class T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <class Other>
  explicit LargePageAllocator(const LargePageAllocator<Other>& /*other*/) {}
  bool operator==(const LargePageAllocator&) const = default;

  static T* allocate(size_t count) {
    const size_t size = count * sizeof(T);
    if (size < LargePageSize) return static_cast<T*>(::operator new(size));
    void* block = ::operator new (size, std::align_val_t{LargePageSize});
    osPreferLargePages(reinterpret_cast<uintptr_t>(block), size);
    return static_cast<T*>(block);
  }

  static void deallocate(T* block, size_t count) {
    if (count * sizeof(T) < LargePageSize) return ::operator delete(block);
    ::operator delete (block, std::align_val_t{LargePageSize});
  }
};

template <class T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;
