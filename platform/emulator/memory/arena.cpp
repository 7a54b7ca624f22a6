#include "memory/arena.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <map>

#include "memory/low.h"
#include "os/virtual_memory.h"
#include "support/diagnostics.h"

namespace {

constexpr uintptr_t ArenaStart = uintptr_t{1} << 20;
constexpr uintptr_t TaggableBits = (ArenaEnd - 1) & ~uintptr_t{3};

// The last granule stays out, so that the end of every block is itself a valid address.
constexpr uintptr_t ArenaUsableEnd = ArenaEnd - GranuleSize;

size_t roundUp(size_t size, size_t unit) { return (size + unit - 1) & ~(unit - 1); }
size_t wholeGranules(size_t size) { return roundUp(size, GranuleSize); }

class Arena {
 public:
  Arena() { reserve(ArenaStart, ArenaUsableEnd - ArenaStart); }

  // The lowest range that fits, which keeps the large free range at the top in one piece.
  uintptr_t take(size_t size, size_t alignment) {
    for (auto range = free_.begin(); range != free_.end(); ++range) {
      const auto [first, room] = *range;
      const uintptr_t start = roundUp(first, alignment);
      if (start + size > first + room) continue;
      free_.erase(range);
      if (start > first) free_[first] = start - first;
      if (start + size < first + room) free_[start + size] = first + room - (start + size);
      return start;
    }
    return 0;
  }

  void give(uintptr_t start, size_t size) {
    auto after = free_.lower_bound(start);
    if (after != free_.end() && after->first == start + size) {
      size += after->second;
      after = free_.erase(after);
    }
    if (after != free_.begin()) {
      auto& [beforeStart, beforeSize] = *std::prev(after);
      if (beforeStart + beforeSize == start) {
        beforeSize += size;
        return;
      }
    }
    free_[start] = size;
  }

 private:
  // A tool that hosts the process may have mapped parts of the range, so take what can be had.
  void reserve(uintptr_t start, size_t size) {
    if (osReserveMemory(start, size)) return give(start, size);
    if (size <= 16 * GranuleSize) return;
    const size_t half = wholeGranules(size / 2);
    reserve(start, half);
    reserve(start + half, size - half);
  }

  std::map<uintptr_t, size_t> free_;
};

// Never destroyed: static objects may give memory back while the process ends.
Arena& arena() {
  static Arena* const instance = new Arena;
  return *instance;
}

}  // namespace

void* qx_osAllocChunk(size_t size, size_t alignment) {
  if (size >= ArenaEnd) return nullptr;
  size = wholeGranules(size);
  const uintptr_t start = arena().take(size, alignment);
  if (start == 0) return nullptr;
  if (osCommitMemory(start, size)) return reinterpret_cast<void*>(start);
  arena().give(start, size);
  return nullptr;
}

void qx_osFreeChunk(void* block, size_t size) {
  size = wholeGranules(size);
  if (!osDecommitMemory(toWord(block), size)) return QX_warning("free(0x%p) failed: %d\n", block, errno);
  arena().give(toWord(block), size);
}

void qx_checkTagging() {
  void* block = qx_osAllocChunk(GranuleSize);
  if (!block) qx_memoryExhausted();
  const auto address = reinterpret_cast<uintptr_t>(block);
  if (address == (address & TaggableBits)) return qx_osFreeChunk(block, GranuleSize);
  std::fprintf(stderr,
               "\n*******\nError, wrong configuration\n"
               "Try defining\n\n"
               "\t const long int mallocBase = 0x%lx;\n\n"
               "in \"tagged\"\n\n",
               address - (address & TaggableBits));
  qx_fatalExit();
}

void qx_memoryExhausted() {
  std::fputs("Virtual memory exceeded\n", stderr);
  qx_fatalExit();
}
