#include "os/virtual_memory.h"

#include <sys/mman.h>

namespace {

bool mapInaccessible(uintptr_t address, size_t size, int placement) {
  void* wanted = reinterpret_cast<void*>(address);
  void* got = mmap(wanted, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | placement, -1, 0);
  // A kernel that does not know the placement flag takes the address as a hint.
  if (got != wanted && got != MAP_FAILED) munmap(got, size);
  return got == wanted;
}

}  // namespace

bool osReserveMemory(uintptr_t address, size_t size) {
  return mapInaccessible(address, size, MAP_FIXED_NOREPLACE);
}

bool osCommitMemory(uintptr_t address, size_t size) {
  return mprotect(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE) == 0;
}

void osPreferLargePages(uintptr_t address, size_t size) {
  madvise(reinterpret_cast<void*>(address), size, MADV_HUGEPAGE);
}

void osAllowReclaim(uintptr_t address, size_t size) {
  madvise(reinterpret_cast<void*>(address), size, MADV_FREE);
}

bool osDecommitMemory(uintptr_t address, size_t size) { return mapInaccessible(address, size, MAP_FIXED); }
