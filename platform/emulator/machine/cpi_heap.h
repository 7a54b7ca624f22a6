// Scratch memory for one run of a propagator. Nothing is freed one by one: the next run starts afresh.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class CpiHeap {
 public:
  // An 8-aligned block.
  void* allocate(size_t size) {
    size = (size + 7) & ~size_t{7};
    if (size > static_cast<size_t>(end_ - next_)) [[unlikely]]
      addBlock(size);
    next_ += size;
    return next_ - size;
  }

  // After a run that needed several blocks, the next ones get one block that is large enough.
  void reset() {
    if (blocks_.size() > 1) [[unlikely]]
      joinBlocks();
    next_ = start_;
  }

 private:
  void addBlock(size_t least);
  void joinBlocks();

  char* next_ = nullptr;
  char* end_ = nullptr;
  char* start_ = nullptr;
  size_t totalSize_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
};

inline CpiHeap cpiHeap;

inline void* cpiHeapAlloc(size_t size) { return cpiHeap.allocate(size); }
