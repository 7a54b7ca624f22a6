// The indices of the nodes that a marshaler has written. It starts small and is dropped with its marshaler,
// so a short message costs the same before and after a huge pickle.
#pragma once

#include <cstdint>
#include <vector>

class SharedNodeTable {
 public:
  static constexpr uint32_t Absent = ~0u;

  // A node is any word but 0.
  uint32_t find(uint32_t node) const { return slots_.empty() ? Absent : slots_[probe(node)].index; }

  // Answers the next index, which from now on is the node's.
  uint32_t define(uint32_t node) {
    if (count_ >= slots_.size() / 2) grow();
    slots_[probe(node)] = {node, count_};
    return count_++;
  }

 private:
  static constexpr size_t FewestSlots = 32;

  struct Slot {
    uint32_t node = 0;
    uint32_t index = Absent;
  };

  size_t probe(uint32_t node) const {
    const size_t mask = slots_.size() - 1;
    size_t at = node * uint64_t{0x9e3779b97f4a7c15} >> 32 & mask;
    while (slots_[at].node != node && slots_[at].node != 0) at = (at + 1) & mask;
    return at;
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? FewestSlots : slots_.size() * 4);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.node != 0) slots_[probe(slot.node)] = slot;
    }
  }

  std::vector<Slot> slots_;
  uint32_t count_ = 0;
};
