// Address space at fixed places, for the arena. Addresses and sizes are multiples of the page size.
#pragma once

#include <cstddef>
#include <cstdint>

// Claims a range without making it usable. False when any of it is taken.
bool osReserveMemory(uintptr_t address, size_t size);

// Makes reserved memory readable and writable. Pages cost nothing until they are touched.
bool osCommitMemory(uintptr_t address, size_t size);

inline constexpr size_t LargePageSize = 2 * 1024 * 1024;

// Asks that committed memory be backed by large pages, which the system may ignore.
void osPreferLargePages(uintptr_t address, size_t size);

// Lets the system take back the pages of committed memory when it runs short. Until it does they stay, and a
// page that is written again is kept; one that it took reads as zeros.
void osAllowReclaim(uintptr_t address, size_t size);

// Gives the pages back and makes the range unreadable; it stays reserved.
bool osDecommitMemory(uintptr_t address, size_t size);
