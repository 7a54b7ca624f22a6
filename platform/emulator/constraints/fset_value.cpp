/*
 * Converts set values between their split form, one word plus a domain for members from 64 up, and
 * whole domains, terms and text. It also holds the slower operations on large members and hands
 * the machine its functions for set terms.
 */
#include "constraints/fset_value.h"

#include "support/output_stream.h"
#include "terms/list.h"
#include "terms/set_value_ops.h"

FSetValue::FSetValue(const FiniteDomain& domain) {
  uint64_t small = 0;
  for (const Interval run : domain.runs()) {
    if (!isSmall(run.left)) break;
    // A run may cross the border: 60#70 sets bits 60 to 63 here, and 64#70 goes into the large
    // part.
    small |= bitsBelow(run.right + 1) & ~bitsBelow(run.left);
  }
  *this = {small, domain.max() < FirstLarge ? FiniteDomain() : domain.intersection(largeRange(fsInf, fsSup))};
}

bool FSetValue::largeIsSubsetOf(const FSetValue& other) const {
  const FiniteDomain part = large(), whole = other.large();
  if (part.size() > whole.size()) return false;
  for (const Interval run : part.runs()) {
    // A run must fit inside a single run of the other set: 70#80 is not covered by 64#75, which
    // ends too early.
    if (whole.getRunEnd(run.left) < run.right) return false;
  }
  return true;
}

FiniteDomain FSetValue::largeWithout(const FSetValue& other) const {
  // subtract works in place, so it needs a block of its own; the original may be shared by other
  // values.
  FiniteDomain rest = large().copy();
  rest.subtract(other.large());
  return rest;
}

int FiniteDomain::initFromFSet(const FSetValue& set) {
  const uint32_t words[] = {static_cast<uint32_t>(set.small_), static_cast<uint32_t>(set.small_ >> 32)};
  initWords(words);
  return set.hasNoLarge() ? size_ : uniteWith(set.large());
}

FiniteDomain FSetValue::toDomain() const {
  FiniteDomain domain;
  domain.initFromFSet(*this);
  return domain;
}

TermWord FSetValue::toTerm() const {
  // A single member is wrapped by hand, so that 5 alone becomes the list [5].
  return card_ == 1 ? qx_makeList({qx_makeSmallInt(getMin())}) : toDomain().toTerm();
}

std::string FSetValue::toString() const { return toDomain().toString() + '#' + std::to_string(card_); }

void initSetValueOps() {
  setValueOps = {
      .equals = [](TermWord a, TermWord b) { return qx_fsetValue(a).equals(qx_fsetValue(b)); },
      .print = [](qxostream& stream, TermWord set) { stream << qx_fsetValue(set).toString(); },
      .copy =
          [](TermWord set) {
            FSetValue copy = qx_fsetValue(set);
            copy.copyDescriptor();
            return qx_makeFSetValue(copy);
          },
      .toTerm = [](TermWord set) { return qx_fsetValue(set).toTerm(); },
      .fromTerm = makeFSetValueTerm,
  };
}
