/*
 * Moves an offset through one malloc'd block and sets a full block aside until reset, because
 * spans handed out earlier in the run still point into it.
 */
#include "libfd/distinct_heap.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr size_t Alignment = alignof(std::max_align_t);

constexpr size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

DistinctHeap::~DistinctHeap() {
  for (std::byte* block : retired_) std::free(block);
  std::free(block_);
}

void DistinctHeap::takeBlock(size_t size) {
  block_ = static_cast<std::byte*>(std::malloc(size));
  if (!block_) {
    std::fputs("CPI heap memory exhausted.\r\n", stdout);
    std::fflush(stdout);
    std::exit(1);
  }
  blockSize_ = size;
  used_ = 0;
}

void* DistinctHeap::allocate(size_t bytes) {
  bytes = roundUp(bytes, Alignment);
  usedByRun_ += bytes;
  if (!block_ || used_ + bytes > blockSize_) {
    if (block_) retired_.push_back(block_);
    // A new block is never smaller than the last: a request of 2,500,000 bytes after a block of
    // 1,000,000 takes 3,000,000.
    takeBlock(std::max(blockSize_ == 0 ? Unit : blockSize_, roundUp(bytes, Unit)));
  }
  return block_ + std::exchange(used_, used_ + bytes);
}

// A run that needed more than one block leaves a single one that would have held all it took.
void DistinctHeap::reset() {
  if (!retired_.empty()) {
    for (std::byte* block : retired_) std::free(block);
    // Two blocks of 1,000,000 that served 900,000 and 300,000 bytes give way to one of 2,000,000.
    // The count is needed before clear().
    const size_t grown = std::max((1 + retired_.size()) * Unit, roundUp(usedByRun_, Unit));
    retired_.clear();
    std::free(block_);
    takeBlock(grown);
  }
  used_ = 0;
  usedByLastRun_ = std::exchange(usedByRun_, 0);
}
