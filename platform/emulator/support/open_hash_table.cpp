#include "support/open_hash_table.h"

#include <cstring>

#include "support/primes.h"

namespace {

constexpr size_t ProbeStep = 5;

const char* asText(uintptr_t key) { return reinterpret_cast<const char*>(key); }

uint32_t hashText(const char* text) {
  uint32_t hash = 0;
  for (; *text; ++text) {
    hash = (hash << 4) + static_cast<signed char>(*text);
    const uint32_t high = hash & 0xf0000000;
    hash ^= high | high >> 24;
  }
  return hash;
}

}  // namespace

void OpenHashTable::init(KeyMode mode, size_t slots) {
  mode_ = mode;
  count_ = 0;
  slots_.assign(nextPrime(slots), Slot{});
}

size_t OpenHashTable::homeSlot(uintptr_t key) const {
  // Numbered names hash to runs of neighbours, which would pile up under a fixed probe step. The
  // multiplication scatters them.
  constexpr uint32_t Scatter = 0x9e3779b1;
  return (mode_ == KeyMode::String ? hashText(asText(key)) * Scatter : key) % slots_.size();
}

size_t OpenHashTable::nextSlot(size_t index) const {
  index += ProbeStep;
  return index < slots_.size() ? index : index - slots_.size();
}

size_t OpenHashTable::probe(uintptr_t key) const {
  for (size_t index = homeSlot(key);; index = nextSlot(index)) {
    const uintptr_t found = slots_[index].key;
    if (found == key || found == Absent) return index;
    if (mode_ == KeyMode::String && std::strcmp(asText(found), asText(key)) == 0) return index;
  }
}

void OpenHashTable::add(uintptr_t key, uintptr_t value) {
  if (count_ > slots_.size() * 3 / 4) grow();
  Slot& slot = slots_[probe(key)];
  if (slot.key == Absent) ++count_;
  slot = {key, value};
}

void OpenHashTable::grow() {
  const std::vector<Slot> old = std::move(slots_);
  init(mode_, 2 * old.size());
  for (const Slot& slot : old) {
    if (slot.key != Absent) add(slot.key, slot.value);
  }
}

size_t OpenHashTable::memoryUsed(size_t perEntry) const {
  size_t bytes = 8 * slots_.size() + perEntry * count_;
  if (mode_ == KeyMode::Integer) return bytes;
  for (const Slot& slot : slots_) {
    if (slot.key != Absent) bytes += std::strlen(asText(slot.key));
  }
  return bytes;
}

size_t OpenHashTable::probeCount(size_t index) const {
  size_t probes = 1;
  for (size_t at = homeSlot(slots_[index].key); at != index; at = nextSlot(at)) ++probes;
  return probes;
}
