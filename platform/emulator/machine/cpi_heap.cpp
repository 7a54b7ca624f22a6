/*
 * Grows the scratch memory block by block and later replaces several blocks by a single one.
 */
#include "machine/cpi_heap.h"

#include <algorithm>
#include <utility>

#include "support/diagnostics.h"

namespace {

constexpr size_t BlockUnit = 100000;

}  // namespace

void CpiHeap::addBlock(size_t least) {
  const size_t size = std::max(least, BlockUnit);
  start_ = next_ = new (std::nothrow) char[size];
  if (!start_) {
    QX_error("CPI heap memory exhausted.");
    qx_fatalExit();
  }
  blocks_.emplace_back(start_);
  end_ = start_ + size;
  totalSize_ += size;
}

void CpiHeap::joinBlocks() {
  blocks_.clear();
  // The total restarts at 0 because addBlock adds the size again: blocks of 100000 and 250000
  // become one of 350000.
  addBlock(std::exchange(totalSize_, 0));
}
