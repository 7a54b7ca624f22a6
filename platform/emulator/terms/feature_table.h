// The hash table from features to terms behind dictionaries and open records: one heap block with open
// addressing. Keys are dereferenced features; values are values or references, never 0 or variable words.
//
// A table that grows or shrinks is replaced, so the operations that may do so take the place that holds it.
#pragma once

#include <bit>
#include <span>
#include <vector>

#include "support/output_stream.h"
#include "terms/record.h"

constexpr uint32_t nextPowerOfTwo(uint32_t least) { return std::bit_ceil(least); }

// Two terms that the caller is to unify.
struct TermPair {
  TermWord first;
  TermWord second;
};

class FeatureHashTable {
 public:
  // A removed entry keeps its key and has the value 0; a slot that was never used has the key 0.
  struct Slot {
    TermWord key;
    TermWord value;
  };

  // What the collector makes of a removed entry's key. It is no feature.
  static constexpr TermWord RemovedKey = TagFloat;

  static FeatureHashTable* create(uint32_t slots);

  FeatureHashTable* copy();  // Slot for slot.
  FeatureHashTable* copy(uint32_t slots);
  void dispose();

  uint32_t count() const { return count_; }
  std::span<Slot> slots() { return {reinterpret_cast<Slot*>(this + 1), size_}; }

  // The value, or 0.
  TermWord lookup(TermWord key);

  // Makes room for one more entry. The inserting operations do so themselves.
  static void ensureRoom(Low<FeatureHashTable>& table);
  static void update(Low<FeatureHashTable>& table, TermWord key, TermWord value);

  // Leaves a key that has a value alone and answers that value; else 0.
  static TermWord insertNew(Low<FeatureHashTable>& table, TermWord key, TermWord value);
  static void remove(Low<FeatureHashTable>& table, TermWord key);

  // In reverse slot order.
  std::vector<Field> entries();
  TermWord keysList();
  TermWord entriesList();
  TermWord itemsList();

  TermWord sortedFeatures(TermWord tail);
  TermWord toRecord(TermWord label);
  void print(qxostream& stream, int depth);

  // For open records.

  // Enters every entry into the other table. Answers {value there, value here} for the keys in both.
  std::vector<TermPair> merge(Low<FeatureHashTable>& into);

  // False when the record lacks a key; else adds {field, value here} for every entry.
  bool matchRecord(TermWord record, std::vector<TermPair>& pairs);

  // The sorted features, ending in a new variable of the board.
  TermWord openFeatureList(Board* home, TermWord& tail);

  TermWord missingKeys(FeatureHashTable* other);  // The keys that the other table lacks.
  TermWord missingFeatures(TermWord record);      // The record's features that this table lacks.
  bool hasFeatureBeyond(uint32_t width) { return hasFeatureNotIn(ArityWord::tuple(width)); }
  bool hasFeatureNotIn(ArityWord arity);

 private:
  static void* allocate(size_t bytes);
  size_t byteSize() const { return sizeof(FeatureHashTable) + size_t{size_} * sizeof(Slot); }
  static void resize(Low<FeatureHashTable>& table, uint32_t slots);
  Slot* probe(TermWord key);
  void store(Slot& slot, TermWord key, TermWord value);

  uint32_t count_;  // Slots with a value.
  uint32_t used_;   // Slots with a key.
  uint32_t size_;
};
