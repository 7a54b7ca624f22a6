// The arena: the first gigabyte of the address space, reserved on first use and handed out in granules.
// The collected heap and the non-moving allocator both take their memory from here.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr unsigned GranuleShift = 16;
inline constexpr size_t GranuleSize = size_t{1} << GranuleShift;

// A block of zeroes, or null when the arena has no such room. It may be freed in parts, by whole granules.
void* qx_osAllocChunk(size_t size, size_t alignment = GranuleSize);
void qx_osFreeChunk(void* block, size_t size);

// Ends the process unless the arena gives addresses that fit into a tagged word.
void qx_checkTagging();

// Reports that the arena is full and ends the process.
[[noreturn]] void qx_memoryExhausted();
