// An open-addressing table from C strings or integers to words. Entries are never removed one by one, and
// string keys are not copied.
//
// The atom table of a program that makes millions of atoms is probed at random all over, so a large table
// takes large pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/large_vector.h"

class OpenHashTable {
 public:
  enum class KeyMode { Integer, String };

  // What the find operations answer for a key that is not there. It cannot be a value.
  static constexpr uint32_t Absent = ~uint32_t{0};

  OpenHashTable(KeyMode mode, size_t slots) { init(mode, slots); }

  void init(KeyMode mode, size_t slots);
  void clear() { init(mode_, slots_.size()); }

  // Inserts or replaces.
  void addInt(uintptr_t key, uint32_t value);
  uint32_t findInt(uintptr_t key) const { return slots_[probe(key, 0)].value; }

  // The value of a string key. When it is absent, `make` () answers the entry {key, value} to enter, whose
  // key is equal to this one and lives as long as the table; its value is then answered.
  struct Entry {
    const char* key;
    uint32_t value;
  };
  template <class Make>
  uint32_t findOrAddString(const char* key, Make make);

  size_t count() const { return count_; }
  size_t size() const { return slots_.size(); }

  // The figure that the memory properties report, with `perEntry` bytes for each value.
  size_t memoryUsed(size_t perEntry) const;

  // How many probes it takes to reach the entry in a used slot.
  size_t probeCount(size_t index) const;

 private:
  static constexpr uintptr_t Empty = ~uintptr_t{0};

  // A string key keeps its hash beside it, so that a probe reads the text of no entry whose hash differs,
  // and growing reads no text at all.
  struct Slot {
    uintptr_t key = Empty;
    uint32_t hash = 0;
    uint32_t value = Absent;
  };

  uint32_t hashOf(uintptr_t key) const;
  size_t homeSlot(uintptr_t key, uint32_t hash) const;
  size_t nextSlot(size_t index) const;
  size_t probe(uintptr_t key, uint32_t hash) const;
  void store(size_t index, uintptr_t key, uint32_t hash, uint32_t value);
  bool full() const { return count_ > slots_.size() * 3 / 4; }
  void grow();

  using SlotVector = LargeVector<Slot>;

  SlotVector slots_;
  size_t count_ = 0;
  KeyMode mode_ = KeyMode::Integer;
};

template <class Make>
uint32_t OpenHashTable::findOrAddString(const char* key, Make make) {
  const auto word = reinterpret_cast<uintptr_t>(key);
  const uint32_t hash = hashOf(word);
  size_t index = probe(word, hash);
  if (slots_[index].key != Empty) return slots_[index].value;
  const Entry entry = make();
  if (full()) {
    grow();
    index = probe(word, hash);
  }
  store(index, reinterpret_cast<uintptr_t>(entry.key), hash, entry.value);
  return entry.value;
}
