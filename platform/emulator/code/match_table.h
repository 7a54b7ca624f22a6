// The table by which a match instruction dispatches on the shape of a value in one step. Targets are
// distances in words from that instruction. A table never moves, and its keys are roots.
#pragma once

#include <vector>

#include "terms/record.h"

class MatchTable {
 public:
  enum class Sort { Literal, Record, Number };

  struct Entry {
    TermWord key;     // The literal, the label or the number.
    ArityWord arity;  // Of a record.
    int32_t target;
    Low<Entry> next;
  };

  // The size is rounded up to a power of two, and to at least 2.
  static MatchTable* make(uint32_t size, int32_t elseTarget);

  void addLiteral(TermWord literal, int32_t target) {
    add(Sort::Literal, literal, ArityWord::tuple(0), target);
  }
  void addRecord(TermWord label, ArityWord arity, int32_t target) { add(Sort::Record, label, arity, target); }
  bool addNumber(TermWord number, int32_t target);  // False for a term that is no number.

  uint32_t size() const { return size_; }
  uint32_t entryCount() const { return entryCount_; }

  // Bucket by bucket, and each bucket in the order of insertion.
  std::vector<const Entry*> entries(Sort sort) const;

  // The target for a dereferenced value. For a record or a pair, `fields` becomes the address of its first
  // field.
  int32_t lookup(TermWord value, uint32_t& fields) const {
    return isPlainKey(value) ? lookupPlain(value, fields) : lookupBoxedNumber(value);
  }

  int32_t pairTarget() const { return listTarget ? listTarget : elseTarget; }

  // The part of it that makes no call.
  static bool isPlainKey(TermWord word) { return qx_isRecord(word) || qx_isSmallInt(word); }
  [[gnu::always_inline]] int32_t lookupPlain(TermWord value, uint32_t& fields) const {
    if (qx_isPair(value)) {
      fields = toWord(qx_pair(value));
      return pairTarget();
    }
    if (qx_isProperRecord(value)) {
      Record* record = qx_record(value);
      fields = toWord(record->fields());
      return find(Sort::Record, qx_literalHash(record->label), record->label, record->arity);
    }
    if (qx_isLiteral(value)) return find(Sort::Literal, qx_literalHash(value), value, ArityWord::tuple(0));
    return find(Sort::Number, qx_smallIntValue(value), value, ArityWord::tuple(0));
  }

  // Whether a constrained variable can match no entry, given what it still admits.
  template <class NumberTest, class RecordTest>
  bool excludesAll(NumberTest admitsNumber, RecordTest admitsRecord) const {
    if (listTarget && admitsRecord(atoms::cons, ArityWord::tuple(2))) return false;
    for (const Sort sort : {Sort::Literal, Sort::Record, Sort::Number}) {
      for (const Entry* entry : entries(sort)) {
        if (sort == Sort::Number ? admitsNumber(entry->key) : admitsRecord(entry->key, entry->arity))
          return false;
      }
    }
    return true;
  }

  int32_t elseTarget;
  int32_t listTarget;  // 0 without a clause for list pairs.

 private:
  const Entry* bucket(Sort sort, uint32_t hash) const {
    const Low<Entry>* buckets = buckets_[static_cast<int>(sort)];
    return buckets ? buckets[hash & mask_].get() : nullptr;
  }

  [[gnu::always_inline]] int32_t find(Sort sort, uint32_t hash, TermWord key, ArityWord arity) const {
    for (const Entry* entry = bucket(sort, hash); entry; entry = entry->next) {
      if (entry->key == key && entry->arity == arity) return entry->target;
    }
    return elseTarget;
  }

  int32_t lookupBoxedNumber(TermWord value) const;
  void add(Sort sort, TermWord key, ArityWord arity, int32_t target);

  uint32_t size_;
  uint32_t mask_;
  uint32_t entryCount_;
  Low<Low<Entry>> buckets_[3];  // Each array is made with its first entry.
};
