// Finite domains to and from the terms that describe them, such as 1#9, [1 3#5] and compl(0).
#include <optional>
#include <vector>

#include "constraints/finite_domain.h"
#include "support/diagnostics.h"
#include "terms/list.h"
#include "terms/number.h"
#include "terms/record.h"

namespace {

// An integer outside the universe becomes one just outside it.
std::optional<int> boundOf(TermWord term) {
  term = qx_deref(term);
  if (term == atoms::sup) return fdSup;
  if (!qx_isInt(term)) return std::nullopt;
  // Clamping makes even a big integer fit an int, while a bound beyond the universe stays
  // distinguishable from its edge.
  return static_cast<int>(qx_clampInt(term, fdInf - 1, fdSup + 1));
}

// The label of a tuple in a description does not matter.
int tupleWidth(TermWord term) {
  // Zero also stands for a term that is no tuple, so callers need to compare only the width.
  return qx_isProperRecord(term) && qx_isTuple(term) ? qx_record(term)->width() : 0;
}

std::optional<Interval> intervalOf(TermWord term) {
  if (term == atoms::bool_) return Interval{0, 1};
  // A wider tuple is accepted as well, but just its first two fields are read. A plain integer
  // serves as both bounds, so 5 becomes 5#5.
  const bool isPair = tupleWidth(term) >= 2;
  const std::optional<int> left = boundOf(isPair ? RecordView(term)[0] : term);
  const std::optional<int> right = boundOf(isPair ? RecordView(term)[1] : term);
  if (!left || !right) return std::nullopt;
  return Interval{*left, *right};
}

}  // namespace

FiniteDomain FiniteDomain::fromDescription(TermWord description) {
  FiniteDomain domain;
  domain.initDescription(description);
  return domain;
}

int FiniteDomain::initDescription(TermWord description) {
  bool complemented = false;
  // Each enclosing tuple of width 1 flips the flag, so two nested complements cancel out.
  for (description = qx_deref(description); tupleWidth(description) == 1; complemented = !complemented) {
    description = qx_deref(RecordView(description)[0]);
  }

  if (const std::optional<Interval> range = intervalOf(description)) {
    initRange(range->left, range->right);
  } else if (description == atoms::nil || qx_isPair(description)) {
    std::vector<Interval> collected;
    for (const TermWord element : ListElements(description)) {
      if (const std::optional<Interval> interval = intervalOf(element)) {
        collected.push_back(*interval);
      } else {
        QX_error("Unexpected case when creating finite domain.");
      }
    }
    // The elements may come in any order and may overlap, since `initIntervals` sorts and joins
    // them.
    initIntervals(collected);
  } else {
    QX_error("Unexpected term in finite description list.");
    return -1;
  }
  // The complement is taken once the whole description has been read, and the size returned is
  // that of the complement.
  if (complemented) *this = complement();
  return size_;
}

TermWord FiniteDomain::toTerm() const {
  ListBuilder list;
  for (const Interval& run : runs()) {
    const TermWord left = qx_makeSmallInt(run.left);
    // A run of one element is written as a plain integer among others, as in [1 3#5], but a domain
    // of the single element 5 is written as [5#5].
    list.add(run.size() == 1 && hasHoles() ? left : qx_makeHashPair(left, qx_makeSmallInt(run.right)));
  }
  return list.finish();
}
