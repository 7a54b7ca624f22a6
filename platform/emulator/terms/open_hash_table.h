// An open-addressing table from C strings or integers to words. Entries are never removed one by one.
//
// A slot is two words. An integer key is kept in it; a string key is not, only its hash, and the table asks
// `keyOf` for the text of a value, so the key of an atom is its print name and is stored once. The atom table
// of a program that makes millions of atoms is probed all over, so the smaller the slot, the more of it stays
// cached; and a large table takes large pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/large_vector.h"

class OpenHashTable {
 public:
  enum class KeyMode { Integer, String };

  // What the find operations answer for a key that is not there. It cannot be a value.
  static constexpr uint32_t Absent = ~uint32_t{0};

  // The text of the string key that a value was entered under.
  using KeyOf = const char* (*)(uint32_t value);

  OpenHashTable(KeyMode mode, size_t slots, KeyOf keyOf = nullptr) : mode_(mode), keyOf_(keyOf) {
    init(slots);
  }

  void clear() { init(slots_.size()); }

  // Inserts or replaces.
  void addInt(uint32_t key, uint32_t value);
  uint32_t findInt(uint32_t key) const { return slots_[probe(key)].value; }

  // The value of a string key. When it is absent, `make` () answers the value to enter, whose key by
  // `keyOf` is equal to this one and lives as long as the table; it is then answered.
  template <class Make>
  uint32_t findOrAddString(const char* key, Make make);

  size_t count() const { return count_; }
  size_t size() const { return slots_.size(); }

  // The figure that the memory properties report, with `perEntry` bytes for each value.
  size_t memoryUsed(size_t perEntry) const;

  // How many probes it takes to reach the entry in a used slot.
  size_t probeCount(size_t index) const;

 private:
  // `key` is an integer key or the hash of a string key. A slot is free while its value is absent.
  struct Slot {
    uint32_t key = 0;
    uint32_t value = Absent;
    bool free() const { return value == Absent; }
  };

  static uint32_t hashOf(const char* text);
  void init(size_t slots);
  // The key modulo the prime size, by a multiplication with its inverse that is exact for every key: a
  // division would take longer than the rest of a probe.
  size_t homeSlot(uint32_t key) const {
    return static_cast<size_t>((static_cast<__uint128_t>(inverse_ * key) * slots_.size()) >> 64);
  }
  size_t nextSlot(size_t index) const;
  size_t probe(uint32_t key) const;
  size_t probe(const char* key, uint32_t hash) const;
  void store(size_t index, uint32_t key, uint32_t value);
  bool full() const { return count_ > slots_.size() * 3 / 4; }
  void grow();

  using SlotVector = LargeVector<Slot>;

  SlotVector slots_;
  uint64_t inverse_ = 0;  // 2^64 / size, rounded up.
  size_t count_ = 0;
  KeyMode mode_;
  KeyOf keyOf_;
};

template <class Make>
uint32_t OpenHashTable::findOrAddString(const char* key, Make make) {
  const uint32_t hash = hashOf(key);
  size_t index = probe(key, hash);
  if (!slots_[index].free()) return slots_[index].value;
  const uint32_t value = make();
  if (full()) {
    grow();
    index = probe(key, hash);
  }
  store(index, hash, value);
  return value;
}
