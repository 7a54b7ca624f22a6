// Arities: the sorted features of a record, with a table from feature to field. They are interned, so two
// records have the same shape exactly when their arity words are equal. Arities never move. Most never die;
// one with a reclaimable name among its features is reclaimable too: the collector marks it when it reaches a
// record or a code word that holds it, and frees the others. Whatever else holds such an arity outside the
// heap keeps it for good.
#pragma once

#include <span>
#include <vector>

#include "terms/feature.h"

struct Arity {
  struct Slot {
    TermWord feature;  // 0 in an empty slot.
    int32_t index;
  };

  // The features 1 to width. Such an arity has no table, and no record points to it.
  bool isTupleLike() const { return mask == 0; }

  std::span<TermWord> features() { return {reinterpret_cast<TermWord*>(this + 1), width}; }
  std::span<Slot> slots() {
    return {reinterpret_cast<Slot*>(features().data() + width), mask ? mask + 1 : 0};
  }

  // The index of the field, or -1. Any dereferenced word may be asked for.
  int indexOf(TermWord feature);

  // The same list until the next collection.
  TermWord featureList();

  bool isReclaimable() const { return (state & ReclaimableState) != 0; }

  Low<Arity> next;
  uint32_t hash;
  uint32_t mask;
  uint32_t width;
  TermWord cachedList;
  uint32_t cachedListGeneration;

  static constexpr uint32_t ReclaimableState = 1;
  static constexpr uint32_t ReachedState = 2;  // By the collection that is running, for a reclaimable arity.
  uint32_t state;
};

class ArityWord;

class ArityTable {
 public:
  // Both take features that are sorted and not repeated.
  static Arity* find(std::span<const TermWord> features);
  static Arity* find(TermWord featureList);

  // Visits every word of every arity, but the reclaimable ones, that a collection may have to change.
  static void forEachMovableFeature(void (*visit)(TermWord* location));

  // For a holder that the collector does not see: the arity is never freed.
  static void keep(ArityWord arity);
  // For the collector, at each word that holds the arity: a reclaimable one is marked, and its features are
  // visited the first time.
  static void reach(ArityWord arity, void (*visit)(TermWord* location));
  // After a collection has reached all that it keeps: frees the reclaimable arities that it has not marked.
  // It comes before the names are swept, as the features of those that stay have been visited.
  static void sweep();
  static size_t reclaimableCount();
  static size_t reclaimableBytes();

  static void printStatistics();
};

// The shape of a record in one word: the width of a tuple, or else the arity.
class ArityWord {
 public:
  ArityWord() = default;
  ArityWord(Arity* arity) : word_(arity->isTupleLike() ? tuple(arity->width).word_ : toWord(arity)) {}

  static constexpr ArityWord tuple(uint32_t width) { return fromWord(width << 1 | 1); }
  static ArityWord of(std::span<const TermWord> sortedFeatures);
  static constexpr ArityWord fromWord(uint32_t word) {
    ArityWord arity{};
    arity.word_ = word;
    return arity;
  }

  uint32_t word() const { return word_; }
  bool operator==(const ArityWord&) const = default;

  bool isTuple() const { return (word_ & 1) != 0; }
  Arity* arity() const { return ::fromWord<Arity>(word_); }
  uint32_t width() const { return isTuple() ? word_ >> 1 : arity()->width; }

  int indexOf(TermWord feature) const {
    if (!isTuple()) return arity()->indexOf(feature);
    const uint32_t index = qx_smallIntValue(feature) - 1;
    return qx_isSmallInt(feature) && index < width() ? static_cast<int>(index) : -1;
  }

  TermWord featureAt(uint32_t index) const {
    return isTuple() ? qx_makeSmallInt(static_cast<int>(index + 1)) : arity()->features()[index];
  }

  std::vector<TermWord> features() const;
  TermWord featureList() const;

 private:
  uint32_t word_;
};
