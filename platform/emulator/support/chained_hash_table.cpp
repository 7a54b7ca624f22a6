#include "support/chained_hash_table.h"

#include <new>

#include "support/diagnostics.h"
#include "support/primes.h"

namespace {

constexpr size_t MaxSpareNodes = 100;

}  // namespace

ChainedHashTable::~ChainedHashTable() {
  dropOverflow();
  for (Entry* node : spareNodes_) delete node;
}

void ChainedHashTable::init(size_t slots) {
  dropOverflow();
  initialSize_ = nextPrime(slots);
  slots_.assign(initialSize_, Entry{});
  count_ = 0;
}

void ChainedHashTable::add(uintptr_t key, void* data, int type) {
  if (count_ > slots_.size() * 3 / 4) rehash(nextPrime(2 * slots_.size()));
  ++count_;
  link({key, data, type, nullptr});
}

void ChainedHashTable::link(const Entry& entry) {
  Entry& slot = slots_[entry.key % slots_.size()];
  if (slot.type == EmptyType) {
    slot = {entry.key, entry.data, entry.type, nullptr};
    return;
  }
  if (spareNodes_.empty()) spareNodes_.push_back(new Entry);
  Entry* node = spareNodes_.back();
  spareNodes_.pop_back();
  *node = {entry.key, entry.data, entry.type, slot.next};
  slot.next = node;
}

ChainedHashTable::Entry* ChainedHashTable::find(uintptr_t key) {
  Entry* slot = &slots_[key % slots_.size()];
  if (slot->type == EmptyType) return nullptr;
  return slot->key == key ? slot : nextSameKey(slot, key);
}

ChainedHashTable::Entry* ChainedHashTable::nextSameKey(Entry* entry, uintptr_t key) {
  do {
    entry = entry->next;
  } while (entry && entry->key != key);
  return entry;
}

void ChainedHashTable::remove(uintptr_t key, Entry* entry) {
  --count_;
  Entry* before = &slots_[key % slots_.size()];
  if (before == entry) return removeSlot(entry);
  while (before->next != entry) before = before->next;
  removeAfter(before);
}

void ChainedHashTable::removeSlot(Entry* slot) {
  Entry* follower = slot->next;
  if (!follower) {
    *slot = Entry{};
    return;
  }
  *slot = {follower->key, follower->data, follower->type, follower};
  removeAfter(slot);
}

void ChainedHashTable::removeAfter(Entry* entry) {
  Entry* node = entry->next;
  entry->next = node->next;
  if (spareNodes_.size() < MaxSpareNodes) {
    spareNodes_.push_back(node);
  } else {
    delete node;
  }
}

void ChainedHashTable::dropOverflow() {
  for (Entry& slot : slots_) {
    while (slot.next) removeAfter(&slot);
  }
}

void ChainedHashTable::shrink() {
  if (slots_.size() == initialSize_ || count_ >= slots_.size() / 5) return;
  rehash(std::max(nextPrime(count_ * 5 / 2), initialSize_));
}

void ChainedHashTable::rehash(size_t slots) {
  std::vector<Entry> old;
  try {
    old.resize(slots);
  } catch (const std::bad_alloc&) {
    return QX_error("Memory allocation: could not resize Hash Table");
  }
  old.swap(slots_);
  for (Entry& slot : old) {
    for (; slot.type != EmptyType; removeSlot(&slot)) link(slot);
  }
}

ChainedHashTable::Entry* ChainedHashTable::nextUsedSlot(size_t& index) {
  while (index < slots_.size() && slots_[index].type == EmptyType) ++index;
  return index < slots_.size() ? &slots_[index] : nullptr;
}
