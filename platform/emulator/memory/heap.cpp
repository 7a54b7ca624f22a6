#include "memory/heap.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "memory/arena.h"
#include "os/virtual_memory.h"
#include "support/config.h"
#include "support/diagnostics.h"

namespace {

constexpr size_t FirstRotorSize = 8;
constexpr size_t LastRotorSize = 36;
constexpr size_t QuarantinedChunks = 64;

HeapChunkList chunks;
size_t heapBytes;
size_t rotor = FirstRotorSize;

// For each granule of the current heap, the position of its chunk in `chunks`, counted from 1.
uint32_t chunkSerials[ArenaEnd >> GranuleShift];

// Released chunks of the usual size wait here for the next refills. Those beyond what the next cycle is
// expected to need are lent: their pages are the system's to take back when it runs short, and until it does,
// a heap that grows again finds them without a fault.
std::vector<char*> pooledChunks;
std::vector<char*> lentChunks;
bool poisoning;
std::deque<HeapChunkRange> quarantine;

void setSerial(const HeapChunkRange& chunk, uint32_t serial) {
  std::fill(chunkSerials + (toWord(chunk.base) >> GranuleShift),
            chunkSerials + (toWord(chunk.base + chunk.size - 1) >> GranuleShift) + 1, serial);
}

void trimPool(size_t keepChunks) {
  for (; pooledChunks.size() > keepChunks; pooledChunks.pop_back()) {
    osAllowReclaim(toWord(pooledChunks.back()), HeapChunkSize);
    lentChunks.push_back(pooledChunks.back());
  }
}

char* takePooledChunk() {
  for (std::vector<char*>* pool : {&pooledChunks, &lentChunks}) {
    if (pool->empty()) continue;
    char* base = pool->back();
    pool->pop_back();
    return base;
  }
  return nullptr;
}

// Faulting pages in one by one costs more than filling them, so a heap that grows takes a large page at a
// time.
void poolLargePage() {
  auto* page = static_cast<char*>(qx_osAllocChunk(LargePageSize, LargePageSize));
  if (!page) return;
  osPreferLargePages(toWord(page), LargePageSize);
  for (size_t offset = 0; offset < LargePageSize; offset += HeapChunkSize)
    pooledChunks.push_back(page + offset);
}

// A block of a large page or more is most often a table that is probed all over, and large pages spare each
// probe a miss in the translation buffer.
void* freshChunk(size_t size) {
  if (size < LargePageSize) return qx_osAllocChunk(size);
  void* base = qx_osAllocChunk(size, LargePageSize);
  if (base) osPreferLargePages(toWord(base), size & ~(LargePageSize - 1));
  return base;
}

char* obtainChunk(size_t size) {
  if (size == HeapChunkSize) {
    if (char* base = takePooledChunk()) return base;
    if (heapBytes >= LargePageSize && !poisoning) poolLargePage();
    if (char* base = takePooledChunk()) return base;
  }
  void* base = freshChunk(size);
  if (!base) {
    qx_heapGiveBackPool();
    base = freshChunk(size);
  }
  if (!base) qx_memoryExhausted();
  return static_cast<char*>(base);
}

void putInQuarantine(const HeapChunkRange& chunk) {
  osDecommitMemory(toWord(chunk.base), chunk.size);
  quarantine.push_back(chunk);
  if (quarantine.size() <= QuarantinedChunks) return;
  qx_osFreeChunk(quarantine.front().base, quarantine.front().size);
  quarantine.pop_front();
}

// The maximum never refuses memory. It moves, and tells the user of the interactive environment.
void raiseMaximumIfPassed() {
  const auto kilobytes = static_cast<int64_t>(heapBytes / 1024);
  if (config.gcMaxKb == -1 || kilobytes <= int64_t{config.gcMaxKb} * (100 + config.gcTolerancePercent) / 100)
    return;
  const int raised = static_cast<int>(kilobytes * 3 / 2);
  if (!config.standalone) {
    std::printf("\n*** Heap Max Size exceeded. Increasing from %d to %d.\n", config.gcMaxKb, raised);
    qx_markErrorForEnvironment();
    std::fflush(stdout);
  }
  config.gcMaxKb = raised;
}

}  // namespace

void* qx_heapRefill(size_t size) {
  if (size >= ArenaEnd) qx_memoryExhausted();
  const size_t chunkSize = std::max((size + 8) & ~size_t{7}, HeapChunkSize);
  const HeapChunkRange chunk{obtainChunk(chunkSize), chunkSize};
  chunks.push_back(chunk);
  setSerial(chunk, chunks.size());
  heapBytes += chunkSize;
  raiseMaximumIfPassed();

  heap.limit = toWord(chunk.base);
  heap.top = heap.limit + static_cast<intptr_t>(chunkSize - size);
  return chunk.base + chunkSize - size;
}

void qx_freeListPutBlock(void* block, size_t size) {
  const size_t piece = rotor;
  rotor = rotor == LastRotorSize ? FirstRotorSize : rotor + 4;
  for (auto* next = static_cast<char*>(block); size > piece; next += piece, size -= piece) {
    putFreeBlock(heap.freeLists[piece / 4], next);
  }
}

HeapMark HeapMark::now() {
  HeapMark mark;
  mark.chunkSerial_ = chunks.size();
  mark.top_ = heap.top;
  return mark;
}

bool HeapMark::precedes(const void* address) const {
  const uint32_t serial = chunkSerials[toWord(address) >> GranuleShift];
  return serial == chunkSerial_ ? toWord(address) < top_ : serial > chunkSerial_;
}

HeapChunkList qx_heapInit() {
  HeapChunkList previous = std::exchange(chunks, {});
  for (const HeapChunkRange& chunk : previous) setSerial(chunk, 0);
  const uint32_t generation = heap.generation + 1;
  heap = Heap{};
  heap.generation = generation;
  heapBytes = 0;
  rotor = FirstRotorSize;
  qx_heapRefill(0);
  return previous;
}

void qx_heapReleaseChunks(const HeapChunkList& released, size_t keepBytes) {
  for (const HeapChunkRange& chunk : released) {
    if (poisoning) {
      putInQuarantine(chunk);
    } else if (chunk.size == HeapChunkSize) {
      pooledChunks.push_back(chunk.base);
    } else {
      qx_osFreeChunk(chunk.base, chunk.size);
    }
  }
  trimPool(keepBytes / HeapChunkSize);
}

void qx_heapGiveBackPool() {
  for (std::vector<char*>* pool : {&pooledChunks, &lentChunks}) {
    for (char* chunk : *pool) qx_osFreeChunk(chunk, HeapChunkSize);
    pool->clear();
  }
}

void qx_poisonReleasedChunks(bool on) { poisoning = on; }

size_t qx_heapBytes() { return heapBytes; }

size_t qx_heapBytesInUse() { return heapBytes - (heap.top - heap.limit); }

size_t qx_freeListMemory() {
  size_t bytes = 0;
  const auto count = [&](const auto& lists, size_t unit) {
    for (size_t index = 0; index < std::size(lists); ++index) {
      for (const FreeBlock* block = lists[index]; block; block = block->next) bytes += index * unit;
    }
  };
  count(heap.freeLists, 4);
  count(heap.alignedFreeLists, 8);
  return bytes;
}

bool qx_inHeapChunks(const void* address) {
  return inArena(address) && chunkSerials[toWord(address) >> GranuleShift] != 0;
}

void qx_printHeapChunks() {
  for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) {
    if (chunk != chunks.rbegin()) std::printf("  --> ");
    std::printf(" chunk( from: 0x%p, to: 0x%p )\n", chunk->base, chunk->base + chunk->size);
  }
}
