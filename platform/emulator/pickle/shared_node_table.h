// The indices of the nodes that a marshaler has written. It starts small and is dropped with its marshaler,
// so a short message costs the same before and after a huge pickle.
//
// Nodes that lie side by side in the heap fall into neighbouring buckets. A walk over a large term then goes
// through the table in order too, instead of missing the cache at every node.
#pragma once

#include <cstdint>

#include "os/large_vector.h"

class SharedNodeTable {
 public:
  static constexpr uint32_t Absent = ~0u;

  uint32_t find(uint32_t node) const {
    uint32_t index = buckets_.empty() ? Absent : buckets_[bucketOf(node)];
    while (index != Absent && entries_[index].node != node) index = entries_[index].next;
    return index;
  }

  // Answers the next index, which from now on is the node's.
  uint32_t define(uint32_t node) {
    if (entries_.size() == buckets_.size()) grow();
    const auto index = static_cast<uint32_t>(entries_.size());
    entries_.push_back({node, Absent});
    link(index);
    return index;
  }

 private:
  static constexpr int FewestBucketBits = 4;
  static constexpr int AddressShift = 5;  // Of a term word, to a step of 8 bytes: the smallest node.

  struct Entry {
    uint32_t node;
    uint32_t next;
  };

  // The high bits move a whole stretch of the heap at once, so that no stride piles up in one bucket.
  size_t bucketOf(uint32_t node) const {
    const uint64_t place = node >> AddressShift;
    return (place + (place >> bucketBits_) * 0x9e3779b1) & (buckets_.size() - 1);
  }

  void link(uint32_t index) {
    uint32_t& first = buckets_[bucketOf(entries_[index].node)];
    entries_[index].next = first;
    first = index;
  }

  void grow() {
    bucketBits_ = buckets_.empty() ? FewestBucketBits : bucketBits_ + 1;
    buckets_.assign(size_t{1} << bucketBits_, Absent);
    entries_.reserve(buckets_.size());
    for (uint32_t index = 0; index < entries_.size(); ++index) link(index);
  }

  LargeVector<Entry> entries_;  // By index.
  LargeVector<uint32_t> buckets_;
  int bucketBits_ = 0;
};
