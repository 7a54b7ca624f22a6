// A finite set of integers in 0..fdSup: the value behind every finite-domain variable and the large
// part of every finite set.
//
// Invariants:
// - `min`, `max` and `size` always agree with the members. The empty domain has min = max = -1.
// - A domain has a descriptor block exactly when it has holes. A rebuilt domain is a bit vector when
//   its largest element is below the threshold, else an interval list; an existing bit vector stays
//   one when the threshold drops.
// - A domain owns its block alone, and narrows or frees it in place. So there is no implicit copy:
//   say `copy()` or `assign()`. A move, like the collector's bytewise copy, hands the block over;
//   `copyDescriptor()` then gives the new domain a block of its own.
// - There is no destructor. A block that nobody releases goes with the next collection.
//
// Values are passed as 64-bit integers, so that a computed bound needs no clamping.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "constraints/domain_blocks.h"
#include "include/qx_types.h"

class FSetValue;

constexpr int fdInf = 0;
constexpr int fdSup = 134217726;
constexpr int fdFullSize = fdSup + 1;

enum QX_FDState { FDStateEmpty, FDStateFull, FDStateBool, FDStateSingleton };

// Which of 0 and 1 a domain holds. `Zero` and `One` equal the value.
enum class BoolStatus { Neither = -2, Both = -1, Zero = 0, One = 1 };

// The property "fd.threshold": domains below it are bit vectors. It is rounded up to whole words.
void fdSetThreshold(int threshold);
int fdThreshold();

class FiniteDomain {
 public:
  class RunIterator;
  class ElementIterator;

  FiniteDomain() = default;  // Empty.
  FiniteDomain(int64_t low, int64_t high) { initRange(low, high); }
  explicit FiniteDomain(QX_FDState state) { initState(state); }
  static FiniteDomain fromDescription(TermWord description);
  FiniteDomain(FiniteDomain&&) = default;
  FiniteDomain& operator=(FiniteDomain&&) = default;

  // Construction. Each forgets the old value, clips to 0..fdSup and returns the new size.
  int initEmpty() { return setRange(-1, -1, 0); }
  int initFull() { return setRange(fdInf, fdSup, fdFullSize); }
  int initBool() { return setRange(0, 1, 2); }
  int initSingleton(int64_t n) {
    return n >= fdInf && n <= fdSup ? setRange(static_cast<int>(n), static_cast<int>(n), 1) : initEmpty();
  }
  int initRange(int64_t low, int64_t high);
  int initState(QX_FDState state);
  // The union of intervals in any order. They may overlap or be empty, and are overwritten.
  int initIntervals(std::span<Interval> intervals);
  // Element e is a member when bit e % 32 of word e / 32 is set.
  int initWords(std::span<const uint32_t> words);
  // Returns -1, and changes nothing, when the term is no description.
  int initDescription(TermWord description);
  int initFromFSet(const FSetValue& set);

  // Copying and release.
  FiniteDomain copy() const;
  FiniteDomain& assign(const FiniteDomain& other) { return this == &other ? *this : *this = other.copy(); }
  void copyDescriptor();
  // Frees the block. The domain must be given a new value before it is used again.
  void releaseDescriptor();
  size_t descriptorBytes() const;

  // Queries. Those that look for an element answer -1 when there is none.
  int min() const { return min_; }
  int max() const { return max_; }
  int size() const { return size_; }
  int width() const { return max_ - min_; }
  bool isEmpty() const { return size_ == 0; }
  bool isSingleton() const { return size_ == 1; }
  bool isBool() const { return size_ == 2 && max_ == 1; }
  bool isState(QX_FDState state) const;
  bool isSingletonValue(int64_t n) const { return size_ == 1 && min_ == n; }
  bool hasHoles() const { return descriptor_ != 0; }
  bool isBitVector() const { return (descriptor_ & FDBitVector::Kind) != 0; }
  bool contains(int64_t n) const;
  BoolStatus boolStatus() const;
  int getSingleElement() const { return size_ == 1 ? min_ : -1; }
  int getMidElement() const;  // The lower one on a tie.
  int getNextSmaller(int64_t n) const;
  int getNextLarger(int64_t n) const;
  int getRunStart(int64_t n) const;
  int getRunEnd(int64_t n) const;
  bool operator==(const FiniteDomain& other) const;

  // `for (int n : domain)` ascends through the members, and the loop may narrow the domain.
  ElementIterator begin() const;
  std::default_sentinel_t end() const { return {}; }
  // `for (Interval run : domain.runs())` ascends through the maximal runs of an unchanging domain.
  RunIterator runs() const;

  // New values.
  FiniteDomain intersection(const FiniteDomain& other) const;
  FiniteDomain unionOf(const FiniteDomain& other) const;
  FiniteDomain complement() const;

  // In place. Each returns the new size, so 0 means failure. The argument may be this domain.
  int intersectWith(const FiniteDomain& other);
  int uniteWith(const FiniteDomain& other);
  int subtract(const FiniteDomain& other);
  int keepOnly(int64_t n);
  int remove(int64_t n) { return contains(n) ? removeMember(static_cast<int>(n)) : size_; }
  int add(int64_t n);
  int keepAtMost(int64_t n) { return n >= max_ ? size_ : cutAbove(n); }
  int keepAtLeast(int64_t n) { return n <= min_ ? size_ : cutBelow(n); }
  int keepRange(int64_t low, int64_t high) { return keepAtLeast(low) ? keepAtMost(high) : 0; }
  int keepBool() { return keepAtMost(1); }
  // For a domain below 32: takes out the elements that are the bits of the word.
  int subtractLowWord(uint32_t word) {
    assert(max_ < FDBitVector::WordBits);
    const uint32_t members = lowWord();
    return (members & word) == 0 ? size_ : adoptWord(members & ~word);
  }

  // The elements below 32, as the bits of one word.
  uint32_t lowWord() const {
    if (isBitVector()) return bits()->data()[0];
    if (hasHoles()) return lowWordOfIntervals();
    if (size_ == 0 || min_ >= FDBitVector::WordBits) return 0;
    return FDBitVector::bitsFrom(min_) & FDBitVector::bitsUpTo(std::min(max_, FDBitVector::WordBits - 1));
  }

  // A list of integers and pairs, such as [1#3 5]. A single element n gives [n#n].
  TermWord toTerm() const;
  // The brace form, such as {1#3 5 7 8}.
  std::string toString() const;

 private:
  template <class Block>
  Block* block() const {
    return fromWord<Block>(descriptor_ - Block::Kind);
  }
  FDIntervals* intervals() const { return block<FDIntervals>(); }
  FDBitVector* bits() const { return block<FDBitVector>(); }
  template <class Block>
  void setBlock(Block* block) {
    descriptor_ = toWord(block) + Block::Kind;
  }
  template <class Block>
  Block* reserveBlock(int count);
  template <class Block>
  void copyBlock();

  int setRange(int low, int high, int size) {
    min_ = low;
    max_ = high;
    size_ = size;
    descriptor_ = 0;
    return size;
  }

  // These take a value that lies outside this domain's block, and reuse or free that block.
  int adoptRange(int64_t low, int64_t high);
  int adoptRuns(std::span<const Interval> runs);
  int adoptWords(std::span<const uint32_t> words);
  int adoptWord(uint32_t word);
  uint32_t lowWordOfIntervals() const;
  template <class Operation>
  int adoptCombination(const FiniteDomain& x, const FiniteDomain& y, int largest, Operation operation);

  int removeMember(int n);
  int cutAbove(int64_t n);
  int cutBelow(int64_t n);
  int replaceIntervals(int first, int last, std::initializer_list<Interval> replacement);
  int dropBlockOfRange();

  int min_ = -1;
  int max_ = -1;
  int size_ = 0;
  uint32_t descriptor_ = 0;  // The block's address plus its kind, or 0.
};

// It is its own range. Once exhausted it stands on a run just beyond `fdSup`.
class FiniteDomain::RunIterator {
 public:
  explicit RunIterator(const FiniteDomain& domain) : domain_(&domain) { ++*this; }

  const Interval& operator*() const { return run_; }
  const Interval* operator->() const { return &run_; }
  RunIterator& operator++();
  bool operator==(std::default_sentinel_t) const { return run_.left > fdSup; }

  RunIterator begin() const { return *this; }
  std::default_sentinel_t end() const { return {}; }

 private:
  const FiniteDomain* domain_;
  Interval run_{-1, -1};
  int index_ = 0;
};

class FiniteDomain::ElementIterator {
 public:
  explicit ElementIterator(const FiniteDomain& domain) : domain_(&domain), element_(domain.min()) {}

  int operator*() const { return element_; }
  ElementIterator& operator++() {
    element_ = domain_->getNextLarger(element_);
    return *this;
  }
  bool operator==(std::default_sentinel_t) const { return element_ < 0; }

 private:
  const FiniteDomain* domain_;
  int element_;
};

inline FiniteDomain::ElementIterator FiniteDomain::begin() const { return ElementIterator(*this); }
inline FiniteDomain::RunIterator FiniteDomain::runs() const { return RunIterator(*this); }

inline int FiniteDomain::initRange(int64_t low, int64_t high) {
  if (low < fdInf) low = fdInf;
  if (high > fdSup) high = fdSup;
  if (low > high) return initEmpty();
  return setRange(static_cast<int>(low), static_cast<int>(high), static_cast<int>(high - low + 1));
}

template <class Block>
void FiniteDomain::copyBlock() {
  Block* original = block<Block>();
  Block* copy = Block::make(original->count);
  for (int i = 0; i < copy->count; ++i) copy->data()[i] = original->data()[i];
  setBlock(copy);
}

inline void FiniteDomain::copyDescriptor() {
  if (isBitVector()) {
    copyBlock<FDBitVector>();
  } else if (hasHoles()) {
    copyBlock<FDIntervals>();
  }
}

inline FiniteDomain FiniteDomain::copy() const {
  FiniteDomain result;
  result.setRange(min_, max_, size_);
  result.descriptor_ = descriptor_;
  result.copyDescriptor();
  return result;
}

inline void FiniteDomain::releaseDescriptor() {
  if (isBitVector()) {
    bits()->release();
  } else if (hasHoles()) {
    intervals()->release();
  }
  descriptor_ = 0;
}

inline bool FiniteDomain::contains(int64_t n) const {
  if (n < min_ || n > max_) return false;
  const int element = static_cast<int>(n);
  if (isBitVector()) return bits()->test(element);
  if (!hasHoles()) return size_ != 0;
  return element <= intervals()->data()[intervals()->find(element)].right;
}
