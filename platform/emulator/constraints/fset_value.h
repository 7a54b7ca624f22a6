// A finite set of integers in 0..fsSup: the content of a set-value term, the two bounds of a set
// constraint and the working type of the set propagators.
//
// Invariants:
// - The members below 64 are the bits of one word and the others a `FiniteDomain`, so every set has
//   exactly one form. Most sets hold none or all of the large elements; their operations are a few
//   word operations and never allocate.
// - The domain's block is never changed or freed once a value holds it. Copies therefore share it,
//   and a value is as cheap to pass around as a plain struct.
//
// Elements are passed as 64-bit integers. Those outside the universe are members of no set.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "constraints/finite_domain.h"
#include "terms/tagged.h"

constexpr int fsInf = fdInf;
constexpr int fsSup = fdSup;
constexpr int fsFullSize = fdFullSize;

enum QX_FSetState { FSetStateEmpty, FSetStateFull };

class FSetValue {
 public:
  FSetValue() = default;  // Empty.
  FSetValue(int64_t low, int64_t high)
      : FSetValue(bitsBelow(high + 1) & ~bitsBelow(low), largeRange(low, high)) {}
  explicit FSetValue(QX_FSetState state) : FSetValue(fsInf, state == FSetStateFull ? fsSup : -1) {}
  explicit FSetValue(const FiniteDomain& domain);
  static FSetValue fromDescription(TermWord description) {
    return FSetValue(FiniteDomain::fromDescription(description));
  }

  // Completes a bytewise copy made by the collector.
  void copyDescriptor() { large_ = std::bit_cast<SharedDomain>(large().copy()); }

  // Queries. Those that look for a member answer -1 when there is none.
  int card() const { return card_; }
  bool isEmpty() const { return card_ == 0; }
  bool contains(int64_t n) const { return isSmall(n) ? (small_ >> n & 1) != 0 : large().contains(n); }
  int getMin() const { return getNextLarger(-1); }
  int getMax() const { return large().isEmpty() ? highestBit(small_) : large().max(); }
  int getNextLarger(int64_t n) const;
  int getNextSmaller(int64_t n) const;
  bool isSubsetOf(const FSetValue& other) const;
  bool equals(const FSetValue& other) const { return card_ == other.card_ && isSubsetOf(other); }

  // New values.
  FSetValue intersection(const FSetValue& other) const;
  FSetValue unionOf(const FSetValue& other) const;
  FSetValue difference(const FSetValue& other) const;
  FSetValue complement() const { return FSetValue(FSetStateFull).difference(*this); }

  // In place.
  void intersectWith(const FSetValue& other) { *this = intersection(other); }
  void uniteWith(const FSetValue& other) { *this = unionOf(other); }
  void subtract(const FSetValue& other) { *this = difference(other); }
  void addElement(int64_t n) { uniteWith({n, n}); }
  void removeElement(int64_t n) { subtract({n, n}); }
  void keepOnly(int64_t n) { intersectWith({n, n}); }

  // The members as a domain with a block of its own.
  FiniteDomain toDomain() const;
  // The runs in ascending order, such as [1#3 5].
  TermWord toTerm() const;
  // The members and their number, such as {1#3 5}#4.
  std::string toString() const;

 private:
  friend int FiniteDomain::initFromFSet(const FSetValue& set);

  static constexpr int FirstLarge = 64;

  // The bytes of a domain. A domain itself refuses to be copied, because it expects to own its block.
  using SharedDomain = std::array<uint32_t, sizeof(FiniteDomain) / sizeof(uint32_t)>;

  FSetValue(uint64_t small, const FiniteDomain& large)
      : small_(small),
        large_(std::bit_cast<SharedDomain>(large)),
        card_(std::popcount(small) + large.size()) {}

  static bool isSmall(int64_t n) { return n >= 0 && n < FirstLarge; }
  static int highestBit(uint64_t bits) { return FirstLarge - 1 - std::countl_zero(bits); }
  static uint64_t bitsBelow(int64_t n) {
    if (n <= 0) return 0;
    return n < FirstLarge ? (uint64_t{1} << n) - 1 : ~uint64_t{0};
  }
  static FiniteDomain largeRange(int64_t low, int64_t high) {
    return {low < FirstLarge ? FirstLarge : low, high};
  }

  bool hasNoLarge() const { return large().isEmpty(); }
  bool hasAllLarge() const { return large().size() == fsFullSize - FirstLarge; }
  FiniteDomain large() const { return std::bit_cast<FiniteDomain>(large_); }
  bool largeIsSubsetOf(const FSetValue& other) const;
  FiniteDomain largeWithout(const FSetValue& other) const;

  [[gnu::packed, gnu::aligned(4)]] uint64_t small_ = 0;  // The heap aligns to 4 bytes only.
  SharedDomain large_ = std::bit_cast<SharedDomain>(FiniteDomain());
  int card_ = 0;
};

// Set values as terms.
inline TermWord qx_makeFSetValue(const FSetValue& value) {
  return qx_makeTagged(heapNew<FSetValue>(value), TagFSetValue);
}
inline TermWord makeFSetValueTerm(TermWord description) {
  return qx_makeFSetValue(FSetValue::fromDescription(description));
}
inline const FSetValue& qx_fsetValue(TermWord word) { return *qx_untag<FSetValue>(word, TagFSetValue); }

// Teaches the unifier, the printer, the collector and the marshaler about them.
void initSetValueOps();

inline int FSetValue::getNextLarger(int64_t n) const {
  const uint64_t above = small_ & ~bitsBelow(n + 1);
  return above != 0 ? std::countr_zero(above) : large().getNextLarger(n);
}

inline int FSetValue::getNextSmaller(int64_t n) const {
  if (!hasNoLarge() && n > large().min()) return large().getNextSmaller(n);
  return highestBit(small_ & bitsBelow(n));
}

inline bool FSetValue::isSubsetOf(const FSetValue& other) const {
  return (small_ & ~other.small_) == 0 && (hasNoLarge() || other.hasAllLarge() || largeIsSubsetOf(other));
}

inline FSetValue FSetValue::intersection(const FSetValue& other) const {
  const uint64_t small = small_ & other.small_;
  if (hasNoLarge() || other.hasAllLarge()) return {small, large()};
  if (other.hasNoLarge() || hasAllLarge()) return {small, other.large()};
  return {small, large().intersection(other.large())};
}

inline FSetValue FSetValue::unionOf(const FSetValue& other) const {
  const uint64_t small = small_ | other.small_;
  if (other.hasNoLarge() || hasAllLarge()) return {small, large()};
  if (hasNoLarge() || other.hasAllLarge()) return {small, other.large()};
  return {small, large().unionOf(other.large())};
}

inline FSetValue FSetValue::difference(const FSetValue& other) const {
  const uint64_t small = small_ & ~other.small_;
  if (hasNoLarge() || other.hasNoLarge()) return {small, large()};
  if (other.hasAllLarge()) return {small, FiniteDomain()};
  return {small, largeWithout(other)};
}
