/*
 * Builds match tables and answers the lookups that cannot compare keys as plain words. Each sort
 * of key has its own array of chained buckets, and an entry must go into the bucket that the
 * lookup of an equal key will search.
 */
#include "code/match_table.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "memory/low_allocator.h"
#include "terms/roots.h"

namespace {

constexpr uint32_t LargestSize = 1U << 30;

// The size is the builder's guess, and may be absurd.
constexpr uint32_t MostBuckets = 1U << 16;

uint32_t keyHash(TermWord key) {
  if (!qx_isFloat(key)) return featureHash(key);
  // A float hashes by its integer part, so 2.75 gives 2. NaN, infinities and values too large for
  // the cast, which would be undefined, hash to 0.
  const double value = qx_floatValue(key);
  return std::fabs(value) < 0x1p63 ? static_cast<uint32_t>(static_cast<int64_t>(value)) : 0;
}

}  // namespace

MatchTable* MatchTable::make(uint32_t size, int32_t elseTarget) {
  auto* table = lowNew<MatchTable>();
  table->size_ = std::bit_ceil(std::clamp(size, 2U, LargestSize));
  // A size of 5 becomes 8 with mask 7; 100000 becomes 131072, but its mask stays at 65535.
  table->mask_ = std::min(table->size_, MostBuckets) - 1;
  table->elseTarget = elseTarget;
  return table;
}

void MatchTable::add(Sort sort, TermWord key, ArityWord arity, int32_t target) {
  auto& buckets = buckets_[static_cast<int>(sort)];
  if (!buckets) buckets = static_cast<Low<Entry>*>(lowAlloc((mask_ + 1) * sizeof(Low<Entry>)));
  // Appending at the end lets the first of two equal keys win.
  Low<Entry>* end = &buckets[keyHash(key) & mask_];
  while (*end) end = &(*end)->next;
  *end = lowNew<Entry>(key, arity, target, nullptr);
  qx_gcProtectIfNeeded(&(*end)->key);
  ArityTable::keep(arity);
  ++entryCount_;
}

bool MatchTable::addNumber(TermWord number, int32_t target) {
  if (qx_isNumber(number)) add(Sort::Number, number, ArityWord::tuple(0), target);
  return qx_isNumber(number);
}

int32_t MatchTable::lookupBoxedNumber(TermWord value) const {
  if (!qx_isNumber(value)) return elseTarget;
  for (const Entry* entry = bucket(Sort::Number, keyHash(value)); entry; entry = entry->next) {
    // Equal boxed numbers may lie at different addresses, so comparing words is not enough.
    if (qx_numberEq(value, entry->key)) return entry->target;
  }
  return elseTarget;
}

std::vector<const MatchTable::Entry*> MatchTable::entries(Sort sort) const {
  std::vector<const Entry*> all;
  for (uint32_t hash = 0; hash <= mask_; ++hash) {
    for (const Entry* entry = bucket(sort, hash); entry; entry = entry->next) all.push_back(entry);
  }
  return all;
}
