#include "terms/open_hash_table.h"

#include <cassert>
#include <cstring>

#include "support/primes.h"

namespace {

constexpr size_t ProbeStep = 5;

}  // namespace

// Each step folds the four bits that reach the top into bits 4 to 7. They are cleared once, at the end: the
// shift of the next step drops them anyway, and the chain of dependent operations is one shorter for each
// byte.
//
// Numbered names hash to runs of neighbours, which would pile up under a fixed probe step, so the hash is
// scattered; but only above its last four bits, which the last byte alone sets. Names that differ only in
// their last character, as numbered names mostly do, keep neighbouring home slots and share a cache line,
// while groups of them lie anywhere. Each of the five probe sequences then meets them two at a time, too few
// to pile up. A table of a million such names is probed at a miss for every ten of them instead of every one.
// The scattering is a bijection, so no two hashes become equal.
uint32_t OpenHashTable::hashOf(const char* text) {
  constexpr uint32_t Scatter = 0x9e3779b1;
  uint32_t hash = 0;
  for (; *text; ++text) {
    hash = (hash << 4) + static_cast<signed char>(*text);
    hash ^= hash >> 24 & 0xf0;
  }
  hash &= 0x0fffffff;
  return (hash >> 4) * Scatter << 4 | (hash & 0xf);
}

void OpenHashTable::init(size_t slots) {
  count_ = 0;
  slots_.assign(nextPrime(slots), Slot{});
  inverse_ = ~uint64_t{0} / slots_.size() + 1;
}

size_t OpenHashTable::nextSlot(size_t index) const {
  index += ProbeStep;
  return index < slots_.size() ? index : index - slots_.size();
}

size_t OpenHashTable::probe(uint32_t key) const {
  size_t index = homeSlot(key);
  while (!slots_[index].free() && slots_[index].key != key) index = nextSlot(index);
  return index;
}

size_t OpenHashTable::probe(const char* key, uint32_t hash) const {
  for (size_t index = homeSlot(hash);; index = nextSlot(index)) {
    const Slot& slot = slots_[index];
    if (slot.free() || (slot.key == hash && std::strcmp(keyOf_(slot.value), key) == 0)) return index;
  }
}

void OpenHashTable::addInt(uint32_t key, uint32_t value) {
  if (full()) grow();
  store(probe(key), key, value);
}

void OpenHashTable::store(size_t index, uint32_t key, uint32_t value) {
  assert(value != Absent);  // It would mark the slot free.
  if (slots_[index].free()) ++count_;
  slots_[index] = {key, value};
}

// The old keys differ from each other, so each goes to the first free slot of its probe sequence.
void OpenHashTable::grow() {
  const SlotVector old = std::move(slots_);
  init(2 * old.size());
  for (const Slot& entry : old) {
    if (entry.free()) continue;
    size_t index = homeSlot(entry.key);
    while (!slots_[index].free()) index = nextSlot(index);
    slots_[index] = entry;
    ++count_;
  }
}

size_t OpenHashTable::memoryUsed(size_t perEntry) const {
  size_t bytes = sizeof(Slot) * slots_.size() + perEntry * count_;
  if (mode_ == KeyMode::Integer) return bytes;
  for (const Slot& slot : slots_) {
    if (!slot.free()) bytes += std::strlen(keyOf_(slot.value));
  }
  return bytes;
}

size_t OpenHashTable::probeCount(size_t index) const {
  size_t probes = 1;
  for (size_t at = homeSlot(slots_[index].key); at != index; at = nextSlot(at)) ++probes;
  return probes;
}
