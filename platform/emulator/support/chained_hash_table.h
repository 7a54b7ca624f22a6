// A chained hash table from integer keys to pointers, for tables whose entries come and go. Several entries
// may share a key, so the key can be a hash of the real one.
//
// The first entry of a chain lies in the slot itself. Any change may therefore move entries: hold on to
// their data, never to an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ChainedHashTable {
 public:
  static constexpr int EmptyType = -2;

  struct Entry {
    uintptr_t key = 0;
    void* data = nullptr;
    int type = EmptyType;
    Entry* next = nullptr;
  };

  explicit ChainedHashTable(size_t slots) { init(slots); }
  ChainedHashTable(const ChainedHashTable&) = delete;
  ChainedHashTable& operator=(const ChainedHashTable&) = delete;
  ~ChainedHashTable();

  // Empties the table and gives it the size below which it never shrinks.
  void init(size_t slots);

  void add(uintptr_t key, void* data, int type = 0);
  Entry* find(uintptr_t key);
  static Entry* nextSameKey(Entry* entry, uintptr_t key);
  void remove(uintptr_t key, Entry* entry);

  // Removes every entry for which `isDead(entry)` holds, then shrinks. The test must not change the table.
  template <class Test>
  void removeIf(Test isDead) {
    for (Entry& slot : slots_) {
      for (; slot.type != EmptyType && isDead(slot); --count_) removeSlot(&slot);
      for (Entry* entry = &slot; entry->next;) {
        if (isDead(*entry->next)) {
          removeAfter(entry);
          --count_;
        } else {
          entry = entry->next;
        }
      }
    }
    shrink();
  }

  // Rehashes a sparse table into a smaller one.
  void shrink();

  // for (Entry* entry = table.first(index); entry; entry = table.next(entry, index))
  Entry* first(size_t& index) { return nextUsedSlot(index = 0); }
  Entry* next(Entry* entry, size_t& index) { return entry->next ? entry->next : nextUsedSlot(++index); }

  size_t count() const { return count_; }
  size_t size() const { return slots_.size(); }

 private:
  Entry* nextUsedSlot(size_t& index);
  void link(const Entry& entry);
  void removeSlot(Entry* slot);
  void removeAfter(Entry* entry);
  void dropOverflow();
  void rehash(size_t slots);

  std::vector<Entry> slots_;
  size_t count_ = 0;
  size_t initialSize_ = 0;
  std::vector<Entry*> spareNodes_;
};
