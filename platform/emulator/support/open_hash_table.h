// An open-addressing table from C strings or integers to words. Entries are never removed one by one, and
// string keys are not copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class OpenHashTable {
 public:
  enum class KeyMode { Integer, String };

  // What the find operations answer for a key that is not there. It cannot be a key itself.
  static constexpr uintptr_t Absent = ~uintptr_t{0};

  OpenHashTable(KeyMode mode, size_t slots) { init(mode, slots); }

  void init(KeyMode mode, size_t slots);
  void clear() { init(mode_, slots_.size()); }

  // Both insert or replace.
  void addString(const char* key, uintptr_t value) { add(reinterpret_cast<uintptr_t>(key), value); }
  void addInt(uintptr_t key, uintptr_t value) { add(key, value); }

  uintptr_t findString(const char* key) const {
    return slots_[probe(reinterpret_cast<uintptr_t>(key))].value;
  }
  uintptr_t findInt(uintptr_t key) const { return slots_[probe(key)].value; }

  size_t count() const { return count_; }
  size_t size() const { return slots_.size(); }

  // The figure that the memory properties report, with `perEntry` bytes for each value.
  size_t memoryUsed(size_t perEntry) const;

  // How many probes it takes to reach the entry in a used slot.
  size_t probeCount(size_t index) const;

 private:
  struct Slot {
    uintptr_t key = Absent;
    uintptr_t value = Absent;
  };

  size_t homeSlot(uintptr_t key) const;
  size_t nextSlot(size_t index) const;
  size_t probe(uintptr_t key) const;
  void add(uintptr_t key, uintptr_t value);
  void grow();

  std::vector<Slot> slots_;
  size_t count_ = 0;
  KeyMode mode_ = KeyMode::Integer;
};
