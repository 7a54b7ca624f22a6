// All-different by value elimination, with and without offsets, and the non-overlap of rectangles.
//
// The two value-eliminating propagators wake only when a variable is determined, and forget each variable
// once it is, so a run looks at the open ones only. They are weak on purpose: three variables with two values
// between them wait until one is determined. Search trees depend on that.
#include "libfd/distinct.h"

#include <algorithm>
#include <optional>

#include "builtins/args.h"
#include "libfd/builtins.h"

#define QX_DISTINCT_TYPES QX_VECTOR_OF QX_TYPE_FD
#define QX_OFFSET_TYPES QX_VECTOR_OF QX_TYPE_FD "," QX_VECTOR_OF QX_TYPE_INT

namespace {

// The domains of most searches lie below 32, and their offsets, if any, less than 32 apart, so that every sum
// lies in one 64-bit word. Then the sums of the determined elements are the bits of a word, and taking them
// out of a domain is an operation on its word. Gives nullopt when the elements do not fit, or are more than
// the bits of a word. Without offsets the sums are the values.
std::optional<bool> eliminateSumsInOneWord(const FdViews& xs, std::span<const int> offsets) {
  constexpr int WordBits = FDBitVector::WordBits;
  const int n = xs.size();
  if (n > 64) return std::nullopt;
  const auto bounds = offsets.empty() ? std::ranges::minmax_result<int>{0, 0} : std::ranges::minmax(offsets);
  const int least = bounds.min;
  if (int64_t{bounds.max} - least >= WordBits) return std::nullopt;
  const auto shiftOf = [&](int i) { return offsets.empty() ? 0 : offsets[i] - least; };

  // The determined elements' sums are taken first. Then, until no element is determined on the way, each
  // open domain loses the sums taken, and one that is left with a single value adds its own.
  uint64_t taken = 0;
  uint64_t counted = 0;  // The elements whose sums are taken.
  const auto count = [&](int i) {
    const uint64_t sum = uint64_t{1} << (xs[i]->min() + shiftOf(i));
    counted |= uint64_t{1} << i;
    return (std::exchange(taken, taken | sum) & sum) == 0;
  };
  for (int i = n - 1; i >= 0; --i) {
    if (xs[i]->max() >= WordBits) return std::nullopt;
    if (xs[i]->isSingleton() && !count(i)) return false;
  }
  for (uint64_t before = 0; taken != before;) {
    before = taken;
    for (int i = n - 1; i >= 0; --i) {
      if ((counted >> i & 1) != 0) continue;
      FiniteDomain& domain = *xs[i];
      if (!domain.isSingleton() && domain.subtractLowWord(static_cast<uint32_t>(taken >> shiftOf(i))) == 0)
        return false;
      if (domain.isSingleton() && !count(i)) return false;
    }
  }
  return true;
}

}  // namespace

bool eliminateDeterminedValues(std::span<const TermWord> terms, const FdViews& views) {
  if (isUnifyFlagged()) {
    const std::span<const int> first = findEqualVars(terms);
    for (int i = 0; i < views.size(); ++i) {
      if (first[i] != -1 && first[i] != i) return false;
    }
  }
  if (const std::optional<bool> done = eliminateSumsInOneWord(views, {})) return *done;
  FiniteDomain values;
  values.initEmpty();
  for (int i = views.size() - 1; i >= 0; --i) {
    if (!views[i]->isSingleton()) continue;
    if (values.contains(views[i]->min())) return false;
    values.add(views[i]->min());
  }
  for (int i = views.size() - 1; i >= 0; --i) {
    if (views[i]->isSingleton()) continue;
    if (views[i]->subtract(values) == 0) return false;
    if (views[i]->isSingleton()) {
      values.add(views[i]->min());
      i = views.size();  // Starts again from the last.
    }
  }
  return true;
}

namespace {

class DistinctPropagator : public PropagatorOf<DistinctPropagator, distinctProfile, VectorPropagator> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    if (xs_.empty()) return PropEntailed;
    FdViews xs(xs_);
    if (!eliminateDeterminedValues(xs_, xs)) return PropFailed;
    keepUndetermined(xs, xs_);
    return leaveAll(xs);
  }
};

// x_i + d_i pairwise different. One variable may occur with several offsets.
class DistinctOffsetPropagator
    : public PropagatorOf<DistinctOffsetPropagator, distinctOffsetProfile, VectorIntsPropagator> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    if (xs_.empty()) return PropEntailed;
    if (isUnifyFlagged() && hasRepeatedSum()) return PropFailed;
    FdViews xs(xs_);
    if (!eliminateDeterminedSums(xs)) return PropFailed;
    keepUndetermined(xs, xs_, ms_);
    return leaveAll(xs);
  }

 private:
  // A variable that occurs twice with one offset makes one sum twice, whichever other offsets it has.
  bool hasRepeatedSum() const {
    struct Occurrence {
      int variable;
      int offset;
      auto operator<=>(const Occurrence&) const = default;
    };
    const std::span<const int> first = findEqualVars(xs_);
    const std::span<Occurrence> occurrences = scratchArray<Occurrence>(xs_.size());
    size_t count = 0;
    for (int i = 0; i < xs_.size(); ++i) {
      if (first[i] != -1) occurrences[count++] = {first[i], ms_[i]};
    }
    const std::span<Occurrence> variables = occurrences.first(count);
    std::ranges::sort(variables);
    return std::ranges::adjacent_find(variables) != variables.end();
  }

  // Each determined element takes its sum out of the others once. Those determined on the way, at any of
  // their positions, are found by the next scan.
  bool eliminateDeterminedSums(const FdViews& xs) const {
    if (const std::optional<bool> done = eliminateSumsInOneWord(xs, {ms_.data(), size_t(ms_.size())}))
      return *done;
    const int n = xs.size();
    const std::span<bool> done = scratchArray<bool>(n, false);
    for (bool again = true; again;) {
      again = false;
      for (int j = n - 1; j >= 0; --j) {
        if (done[j] || !xs[j]->isSingleton()) continue;
        done[j] = true;
        const int64_t sum = int64_t{xs[j]->min()} + ms_[j];
        for (int i = n - 1; i >= 0; --i) {
          const int64_t value = sum - ms_[i];
          if (i == j || value < 0 || !xs[i]->contains(value)) continue;
          if (xs[i]->isSingleton() || xs[i]->remove(value) == 0) return false;
          again |= xs[i]->isSingleton();
        }
      }
    }
    return true;
  }
};

// Rectangle i spans [x_i, x_i + dx_i) and [y_i, y_i + dy_i); no two of them overlap. A bit for each pair
// remembers that the two are apart for good.
class Distinct2Propagator : public PropagatorOf<Distinct2Propagator, distinct2Profile> {
 public:
  Distinct2Propagator(TermWord xs, TermWord dxs, TermWord ys, TermWord dys)
      : xs_(makeTermArray(xs)),
        ys_(makeTermArray(ys)),
        dxs_(makeIntArray(dxs)),
        dys_(makeIntArray(dys)),
        apart_(static_cast<int>((int64_t{xs_.size()} * xs_.size() - xs_.size()) >> 6) + 1) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(xs_, ys_, dxs_, dys_, apart_); }
  TermWord getParameters() const override { return makeParameters(xs_, dxs_, ys_, dys_); }

  PropagateResult propagate() override {
    FdViews xs(xs_), ys(ys_);
    for (bool changed = true; changed;) {
      changed = false;
      if (!pass(xs, ys, changed)) return PropFailed;
    }
    return leaveAll(xs, ys);
  }

 private:
  // The two rectangles lie on a line, and must be apart along it. Narrows as the bounds allow.
  static bool keepApart(const FdVarView& a, int da, const FdVarView& b, int db, bool& changed) {
    const int aLow = a->min(), aHigh = a->max(), bLow = b->min(), bHigh = b->max();
    const auto narrow = [&changed](const FdVarView& view, auto keep, int64_t bound) {
      const int before = view->size();
      const int after = ((*view).*keep)(bound);
      changed |= after != before;
      return after != 0;
    };
    if (bHigh < int64_t{aLow} + da) {  // b cannot lie behind a.
      if (int64_t{aHigh} - db < bHigh && !narrow(b, &FiniteDomain::keepAtMost, int64_t{aHigh} - db))
        return false;
      if (int64_t{bLow} + db > aLow && !narrow(a, &FiniteDomain::keepAtLeast, int64_t{bLow} + db))
        return false;
    }
    if (aHigh < int64_t{bLow} + db) {  // a cannot lie behind b.
      if (int64_t{bHigh} - da < aHigh && !narrow(a, &FiniteDomain::keepAtMost, int64_t{bHigh} - da))
        return false;
      if (int64_t{aLow} + da > bLow && !narrow(b, &FiniteDomain::keepAtLeast, int64_t{aLow} + da))
        return false;
    }
    return true;
  }

  // Whether the two can no longer overlap along a line, or must overlap along it, whatever their values.
  static bool areApart(const FdVarView& a, int da, const FdVarView& b, int db) {
    return b->min() >= int64_t{a->max()} + da || a->min() >= int64_t{b->max()} + db;
  }
  static bool mustOverlap(const FdVarView& a, int da, const FdVarView& b, int db) {
    return b->max() < int64_t{a->min()} + da && a->max() < int64_t{b->min()} + db;
  }

  // Each pair reads the bounds afresh, since one variable may stand for several rectangles.
  bool pass(const FdViews& xs, const FdViews& ys, bool& changed) {
    int pair = 0;
    for (int i = xs_.size() - 1; i >= 1; --i) {
      for (int j = i - 1; j >= 0; --j, ++pair) {
        int& word = apart_[pair / 32];
        const int bit = 1 << (pair % 32);
        if ((word & bit) != 0) continue;
        if (areApart(xs[i], dxs_[i], xs[j], dxs_[j]) || areApart(ys[i], dys_[i], ys[j], dys_[j])) {
          word |= bit;
        } else if (mustOverlap(ys[i], dys_[i], ys[j], dys_[j])) {
          if (!keepApart(xs[i], dxs_[i], xs[j], dxs_[j], changed)) return false;
        } else if (mustOverlap(xs[i], dxs_[i], xs[j], dxs_[j])) {
          if (!keepApart(ys[i], dys_[i], ys[j], dys_[j], changed)) return false;
        }
      }
    }
    return true;
  }

  TermArray xs_, ys_;
  IntArray dxs_, dys_;
  IntArray apart_;
};

// A type error at the first vector whose size differs from that of the first one.
BuiltinStatus checkSameSizes(const PropagatorCall& call, std::same_as<int> auto... positions) {
  const int size = vectorSize(call[0]);
  for (const int position : {positions...}) {
    const int other = vectorSize(call[position]);
    if (size >= 0 && other >= 0 && other != size) return call.typeError(position, SizeMismatch);
  }
  return StatusProceed;
}

}  // namespace

BuiltinStatus BIfdDistinct(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDistinct, x, locations, 1, QX_DISTINCT_TYPES);
  call.require(0, expect::vectorOf<expect::intVarDet>);
  return imposeOn<DistinctPropagator>(call, 0);
}

BuiltinStatus BIfdDistinctOffset(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDistinctOffset, x, locations, 2, QX_OFFSET_TYPES);
  call.require(0, expect::vectorOf<expect::intVarDet>).require(1, expect::vectorOf<expect::integer>);
  if (!call.ready()) return call.status();
  QX_TRY(checkSameSizes(call, 1));
  return call.impose(new DistinctOffsetPropagator(call[0], call[1]));
}

BuiltinStatus BIfdDistinct2(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDistinct2, x, locations, 4, QX_OFFSET_TYPES "," QX_OFFSET_TYPES);
  call.require(0, expect::vectorOf<expect::intVarBounds>).require(1, expect::vectorOf<expect::integer>);
  call.require(2, expect::vectorOf<expect::intVarBounds>).require(3, expect::vectorOf<expect::integer>);
  if (!call.ready()) return call.status();
  QX_TRY(checkSameSizes(call, 1, 2, 3));
  return call.impose(new Distinct2Propagator(call[0], call[1], call[2], call[3]));
}
