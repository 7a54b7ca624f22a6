#include "memory/low_allocator.h"

#include <bit>
#include <cstring>

#include "memory/arena.h"
#include "memory/heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define QX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Under the address sanitizer a spare block may not be touched but by this allocator, so that a word that
// still points to a freed one is caught where it is used.
void forbid([[maybe_unused]] void* block, [[maybe_unused]] size_t size) {
#ifdef QX_ADDRESS_SANITIZER
  ASAN_POISON_MEMORY_REGION(block, size);
#endif
}

void allow([[maybe_unused]] void* block, [[maybe_unused]] size_t size) {
#ifdef QX_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
}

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
    allow(block, size);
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
  size = blockSize(size);
  SpareBlock*& list = spareBlocks[size / Alignment];
  list = new (block) SpareBlock{list};
  forbid(block, size);
}

const char* lowCopyText(std::string_view text) {
  auto* copy = static_cast<char*>(lowAlloc(text.size() + 1));
  text.copy(copy, text.size());
  return copy;
}
