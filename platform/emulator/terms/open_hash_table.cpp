#include "terms/open_hash_table.h"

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

// Numbered names hash to runs of neighbours, which would pile up under a fixed probe step. The
// multiplication scatters them.
uint32_t OpenHashTable::hashOf(uintptr_t key) const {
  constexpr uint32_t Scatter = 0x9e3779b1;
  return mode_ == KeyMode::String ? hashText(asText(key)) * Scatter : 0;
}

size_t OpenHashTable::homeSlot(uintptr_t key, uint32_t hash) const {
  return (mode_ == KeyMode::String ? hash : key) % slots_.size();
}

size_t OpenHashTable::nextSlot(size_t index) const {
  index += ProbeStep;
  return index < slots_.size() ? index : index - slots_.size();
}

size_t OpenHashTable::probe(uintptr_t key, uint32_t hash) const {
  for (size_t index = homeSlot(key, hash);; index = nextSlot(index)) {
    const Slot& slot = slots_[index];
    if (slot.key == key || slot.key == Empty) return index;
    if (slot.hash == hash && mode_ == KeyMode::String && std::strcmp(asText(slot.key), asText(key)) == 0)
      return index;
  }
}

void OpenHashTable::addInt(uintptr_t key, uint32_t value) {
  if (full()) grow();
  store(probe(key, 0), key, 0, value);
}

void OpenHashTable::store(size_t index, uintptr_t key, uint32_t hash, uint32_t value) {
  if (slots_[index].key == Empty) ++count_;
  slots_[index] = {key, hash, value};
}

// The old keys differ from each other, so each goes to the first empty slot of its probe sequence.
void OpenHashTable::grow() {
  const SlotVector old = std::move(slots_);
  init(mode_, 2 * old.size());
  for (const Slot& entry : old) {
    if (entry.key == Empty) continue;
    size_t index = homeSlot(entry.key, entry.hash);
    while (slots_[index].key != Empty) index = nextSlot(index);
    slots_[index] = entry;
    ++count_;
  }
}

size_t OpenHashTable::memoryUsed(size_t perEntry) const {
  size_t bytes = 8 * slots_.size() + perEntry * count_;
  if (mode_ == KeyMode::Integer) return bytes;
  for (const Slot& slot : slots_) {
    if (slot.key != Empty) bytes += std::strlen(asText(slot.key));
  }
  return bytes;
}

size_t OpenHashTable::probeCount(size_t index) const {
  size_t probes = 1;
  for (size_t at = homeSlot(slots_[index].key, slots_[index].hash); at != index; at = nextSlot(at)) ++probes;
  return probes;
}
