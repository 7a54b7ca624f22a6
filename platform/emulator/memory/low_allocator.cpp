#include "memory/low_allocator.h"

#include <bit>
#include <cstring>

#include "memory/arena.h"
#include "memory/heap.h"

namespace {

constexpr size_t Alignment = 8;
constexpr size_t LargestExactSize = 256;  // Larger blocks are rounded up to a power of two.
constexpr size_t LargestPooledSize = GranuleSize / 2;
constexpr size_t RegionSize = 4 * GranuleSize;

struct SpareBlock {
  SpareBlock* next;
};

SpareBlock* spareBlocks[LargestPooledSize / Alignment + 1];
char* regionNext;
size_t regionRoom;

size_t blockSize(size_t size) {
  if (size > LargestExactSize) return std::bit_ceil(size);
  return size == 0 ? Alignment : (size + Alignment - 1) & ~(Alignment - 1);
}

char* takeFromArena(size_t size) {
  void* block = qx_osAllocChunk(size);
  if (!block) {
    qx_heapGiveBackPool();
    block = qx_osAllocChunk(size);
  }
  if (!block) qx_memoryExhausted();
  return static_cast<char*>(block);
}

}  // namespace

void* lowAlloc(size_t size) {
  if (size > LargestPooledSize) return takeFromArena(size);
  size = blockSize(size);
  if (SpareBlock* block = spareBlocks[size / Alignment]) {
    spareBlocks[size / Alignment] = block->next;
    return std::memset(block, 0, size);
  }
  if (size > regionRoom) {
    regionNext = takeFromArena(RegionSize);
    regionRoom = RegionSize;
  }
  regionRoom -= size;
  return std::exchange(regionNext, regionNext + size);
}

void lowFree(void* block, size_t size) {
  if (size > LargestPooledSize) return qx_osFreeChunk(block, size);
  SpareBlock*& list = spareBlocks[blockSize(size) / Alignment];
  list = new (block) SpareBlock{list};
}

const char* lowCopyText(std::string_view text) {
  auto* copy = static_cast<char*>(lowAlloc(text.size() + 1));
  text.copy(copy, text.size());
  return copy;
}
