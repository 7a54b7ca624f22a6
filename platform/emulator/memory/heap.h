// The collected heap. Allocation lowers a pointer inside the current chunk; only the collector reclaims
// memory, and it runs between threads, so no allocation ever moves a term.
//
// Owners may give small blocks back to free lists, which are emptied at every collection. Those promise an
// alignment of 4; whatever holds a vtable pointer, a native pointer or a double has lists of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "memory/low.h"

inline constexpr size_t HeapChunkSize = 512 * 1024;
inline constexpr size_t LargestFreeListBlock = 64;
inline constexpr size_t LargestAlignedFreeListBlock = 256;

struct FreeBlock {
  Low<FreeBlock> next;
};

struct Heap {
  // Signed and wider than an address, so that an absurd request cannot wrap the top around.
  intptr_t top;
  intptr_t limit;
  Low<FreeBlock> freeLists[LargestFreeListBlock / 4 + 1];
  Low<FreeBlock> alignedFreeLists[LargestAlignedFreeListBlock / 8 + 1];
  uint32_t generation;  // Counts the fresh heaps. A cached heap address is good within one generation.
};
inline Heap heap;

// Starts a new chunk and allocates from it. It ends the process when the arena is full.
void* qx_heapRefill(size_t size);

// `size` is a multiple of 4.
inline void* qx_heapAlloc(size_t size) {
  const intptr_t top = heap.top - static_cast<intptr_t>(size);
  if (top < heap.limit || size >= ArenaEnd) [[unlikely]]
    return qx_heapRefill(size);
  heap.top = top;
  return reinterpret_cast<void*>(top);
}

// An 8-aligned block of any size.
inline void* qx_heapAllocAligned(size_t size) {
  heap.top &= ~intptr_t{7};
  return qx_heapAlloc(size < ArenaEnd ? (size + 7) & ~size_t{7} : size);
}

inline void* takeFreeBlock(Low<FreeBlock>& list) {
  FreeBlock* block = list;
  list = block->next;
  return block;
}

inline void putFreeBlock(Low<FreeBlock>& list, void* block) { list = new (block) FreeBlock{list}; }

inline void* qx_freeListAlloc(size_t size) {
  if (size <= LargestFreeListBlock && heap.freeLists[size / 4])
    return takeFreeBlock(heap.freeLists[size / 4]);
  return qx_heapAlloc(size);
}

// Cuts a block that is too large for the free lists into pieces that are not.
void qx_freeListPutBlock(void* block, size_t size);

inline void qx_freeListFree(void* block, size_t size) {
  if (size > LargestFreeListBlock) return qx_freeListPutBlock(block, size);
  if (size != 0) putFreeBlock(heap.freeLists[size / 4], block);
}

inline void* qx_alignedFreeListAlloc(size_t size) {
  if (size <= LargestAlignedFreeListBlock) {
    Low<FreeBlock>& list = heap.alignedFreeLists[(size + 7) / 8];
    if (list) return takeFreeBlock(list);
  }
  return qx_heapAllocAligned(size);
}

inline void qx_alignedFreeListFree(void* block, size_t size) {
  if (size != 0 && size <= LargestAlignedFreeListBlock)
    putFreeBlock(heap.alignedFreeLists[(size + 7) / 8], block);
}

// A record on the heap, aligned as its type asks.
template <class T, class... Arguments>
T* heapNew(Arguments&&... arguments) {
  static_assert(sizeof(T) % 4 == 0);
  void* block = alignof(T) > 4 ? qx_heapAllocAligned(sizeof(T)) : qx_heapAlloc(sizeof(T));
  return ::new (block) T{std::forward<Arguments>(arguments)...};
}

// An uninitialised array on the heap.
template <class T>
T* heapNewArray(size_t count) {
  const size_t size = count * sizeof(T);
  return static_cast<T*>(alignof(T) > 4 ? qx_heapAllocAligned(size) : qx_heapAlloc((size + 3) & ~size_t{3}));
}

// A record that its owner gives back with freeListDelete.
template <class T, class... Arguments>
T* freeListNew(Arguments&&... arguments) {
  static_assert(sizeof(T) % 4 == 0);
  void* block = alignof(T) > 4 ? qx_alignedFreeListAlloc(sizeof(T)) : qx_freeListAlloc(sizeof(T));
  return ::new (block) T{std::forward<Arguments>(arguments)...};
}

template <class T>
void freeListDelete(T* record) {
  alignof(T) > 4 ? qx_alignedFreeListFree(record, sizeof(T)) : qx_freeListFree(record, sizeof(T));
}

// A moment in the history of allocation, good until the next collection.
class HeapMark {
 public:
  static HeapMark now();

  // A block from a free list may count as older than it is, never as newer.
  bool precedes(const void* address) const;

  explicit operator bool() const { return top_ != 0; }

 private:
  uint32_t chunkSerial_ = 0;
  uint32_t top_ = 0;
};

struct HeapChunkRange {
  char* base;
  size_t size;
};
using HeapChunkList = std::vector<HeapChunkRange>;

// Starts a fresh heap of one chunk with empty free lists, and answers the chunks of the previous one.
HeapChunkList qx_heapInit();

// Keeps `keepBytes` worth of chunks for the next refills, since fresh pages cost more than copying. Chunks of
// the usual size beyond that stay pooled too, but their pages are lent to the system, which takes them back
// only when it runs short; larger chunks are given back.
void qx_heapReleaseChunks(const HeapChunkList& chunks, size_t keepBytes);

// Gives every pooled chunk back to the arena, for an allocation that finds no room in it.
void qx_heapGiveBackPool();

// For finding stale pointers: released chunks become unreadable and are not used again for a while.
void qx_poisonReleasedChunks(bool on);

size_t qx_heapBytes();  // The size of all chunks.
size_t qx_heapBytesInUse();
inline size_t qx_heapKilobytesInUse() { return qx_heapBytesInUse() / 1024; }
size_t qx_freeListMemory();

bool qx_inHeapChunks(const void* address);
void qx_printHeapChunks();
