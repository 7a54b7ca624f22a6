// How many elements of a vector equal a value v: exactly, at least or at most n; and the element of a vector
// of integers at an index.
//
// The counting propagators keep the elements that are known to equal v (ones) and those that cannot (zeros)
// as counts, and drop them from the vector, so that a run looks only at elements that are still open. Of
// those, it looks again only at the ones whose domain has shrunk since.
//
// n may itself be an element. Narrowing n then changes the count, so a run counts again after each narrowing
// of n, until neither changes.
#include "builtins/args.h"
#include "libfd/builtins.h"
#include "libfd/shapes.h"

#define QX_COUNTING_TYPES QX_TYPE_FD "," QX_VECTOR_OF QX_TYPE_FD "," QX_TYPE_INT

namespace {

enum class Count { Exactly, AtLeast, AtMost };

// The rules of one member, on open views. Each ends the run, or narrows n and lets it go on.
class CountRules {
 public:
  enum Outcome { Failed, Entailed, GoOn };

  CountRules(Count count, int v, int ones, int upper, const FdViews& xs, FiniteDomain& n)
      : count_(count), v_(v), ones_(ones), upper_(upper), xs_(xs), n_(n) {}

  // The counts hold only until n is narrowed.
  Outcome apply() const { return n_.isSingleton() ? whenDetermined(n_.min()) : whileOpen(); }

 private:
  static Outcome settle(bool holds) { return holds ? Entailed : Failed; }
  static Outcome goOn(bool holds) { return holds ? GoOn : Failed; }

  // The open elements with v become v, or lose it.
  bool allAreV() const {
    return std::ranges::all_of(xs_,
                               [this](const FdVarView& x) { return !x->contains(v_) || x->keepOnly(v_); });
  }
  bool noneIsV() const {
    return std::ranges::all_of(xs_, [this](const FdVarView& x) { return x->isSingleton() || x->remove(v_); });
  }

  Outcome whileOpen() const {
    const int low = n_.min(), high = n_.max();
    switch (count_) {
      case Count::Exactly:
        if (upper_ < low || high < ones_) return Failed;
        if (high == ones_) return settle(noneIsV() && n_.keepOnly(ones_));
        if (low == upper_) return settle(allAreV() && n_.keepOnly(upper_));
        return goOn(n_.keepRange(ones_, upper_));
      case Count::AtLeast:
        if (low == upper_) return settle(allAreV() && n_.keepAtMost(upper_));
        if (upper_ < low) return Failed;
        if (high <= ones_) return Entailed;
        return goOn(n_.keepAtMost(upper_));
      case Count::AtMost:
        if (high == ones_) return settle(noneIsV() && n_.keepAtLeast(ones_));
        if (high < ones_) return Failed;
        if (upper_ <= low) return Entailed;
        return goOn(n_.keepAtLeast(ones_));
    }
    return Failed;
  }

  Outcome whenDetermined(int b) const {
    switch (count_) {
      case Count::Exactly:
        if (b > upper_ || b < ones_) return Failed;
        if (b == ones_) return settle(noneIsV());
        if (b == upper_) return settle(allAreV());
        return GoOn;
      case Count::AtLeast:
        if (b == upper_) return settle(allAreV());
        if (b > upper_) return Failed;
        return b <= ones_ ? Entailed : GoOn;
      case Count::AtMost:
        if (b == ones_) return settle(noneIsV());
        if (b < ones_) return Failed;
        return upper_ <= b ? Entailed : GoOn;
    }
    return Failed;
  }

  Count count_;
  int v_, ones_, upper_;
  const FdViews& xs_;
  FiniteDomain& n_;
};

template <Count count, ProfileNode& profile>
class CountPropagator : public PropagatorOf<CountPropagator<count, profile>, profile, CountingPropagator> {
  using Base = PropagatorOf<CountPropagator<count, profile>, profile, CountingPropagator>;
  using Base::t_, Base::v_, Base::xs_;

 public:
  CountPropagator(TermWord t, TermWord xs, TermWord v)
      : Base(t, xs, v), total_(xs_.size()), lastSizes_(xs_.size()) {
    // Larger than any size, so that the first run looks at every element.
    std::ranges::fill(lastSizes_, Unexamined);
  }

  void updateHeapRefs(bool collecting) override {
    Base::updateHeapRefs(collecting);
    collectFields(lastSizes_);
  }

  PropagateResult propagate() override {
    FdVarView n(t_);
    FdViews xs(xs_);
    for (;;) {
      countDecided(xs);
      const int64_t before = slackOf(n);
      const CountRules rules(count, v_, ones_, total_ - zeros_, xs, *n);
      const CountRules::Outcome outcome = rules.apply();
      if (outcome == CountRules::Failed) return PropFailed;
      if (outcome == CountRules::Entailed) return leaveEntailed(n, xs);
      if (slackOf(n) == before) break;
    }
    // Without open elements the count is known, and the rules have settled it.
    return keepOpenElements(xs) ? leaveAll(n, xs) : leaveEntailed(n, xs);
  }

 private:
  static constexpr int Unexamined = INT_MAX;
  static constexpr int Counted = 0;

  void countDecided(const FdViews& xs) {
    for (int j = xs.size() - 1; j >= 0; --j) {
      if (xs[j]->size() >= lastSizes_[j]) continue;
      if (xs[j]->isSingletonValue(v_)) {
        ++ones_;
        lastSizes_[j] = Counted;
      } else if (!xs[j]->contains(v_)) {
        ++zeros_;
        lastSizes_[j] = Counted;
      }
    }
  }

  // Answers whether any is left.
  bool keepOpenElements(const FdViews& xs) {
    int kept = 0;
    for (int j = 0; j < xs.size(); ++j) {
      if (xs[j]->isSingleton() || !xs[j]->contains(v_)) continue;
      xs_[kept] = xs_[j];
      lastSizes_[kept++] = xs[j]->size();
    }
    xs_.shrink(kept);
    lastSizes_.shrink(kept);
    return kept > 0;
  }

  int ones_ = 0;
  int zeros_ = 0;
  int total_;
  IntArray lastSizes_;
};

using ExactlyPropagator = CountPropagator<Count::Exactly, exactlyProfile>;
using AtLeastPropagator = CountPropagator<Count::AtLeast, atLeastProfile>;
using AtMostPropagator = CountPropagator<Count::AtMost, atMostProfile>;

// x is the i-th of the integers, counted from 1. An integer whose index has left i is marked dead, so that no
// later run looks at it again.
class FdElementPropagator : public PropagatorOf<FdElementPropagator, elementProfile, ElementPropagator> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    const int k = ms_.size();
    if (k == 0) return PropFailed;
    FdVarView i(i_), x(v_);
    if (!i->keepRange(1, k)) return PropFailed;
    if (isSameVariable(i_, v_)) return keepFixedPoints(i);

    FiniteDomain values;
    values.initEmpty();
    for (int p = 1; p <= k; ++p) {
      int& m = ms_[p - 1];
      if (m == Dead) continue;
      if (!i->contains(p)) {
        m = Dead;
      } else if (x->contains(m)) {
        values.add(m);
      } else if (!i->remove(p)) {
        return PropFailed;
      }
    }
    if (i->isSingleton()) return x->keepOnly(ms_[i->min() - 1]) ? leaveEntailed(i, x) : PropFailed;
    if (values.isEmpty() || !x->intersectWith(values)) return PropFailed;
    return x->isSingleton() ? leaveEntailed(i, x) : leaveAll(i, x);
  }

 private:
  static constexpr int Dead = INT_MIN;

  // i = ms[i]: the indices that hold themselves.
  PropagateResult keepFixedPoints(FdVarView& i) const {
    FiniteDomain points;
    points.initEmpty();
    for (int p = 1; p <= ms_.size(); ++p) {
      if (ms_[p - 1] == p) points.add(p);
    }
    return i->intersectWith(points) ? leaveEntailed(i) : PropFailed;
  }
};

template <class P>
BuiltinStatus postCounting(BuiltinFunction builtin, TermWord* x, const int* locations) {
  PropagatorCall call(builtin, x, locations, 3, QX_COUNTING_TYPES);
  call.require(0, expect::intVarAny)
      .require(1, expect::vectorOf<expect::intVarAny>)
      .require(2, expect::integer);
  return imposeOn<P>(call, 0, 1, 2);
}

}  // namespace

BuiltinStatus BIfdExactly(TermWord* x, const int* locations) {
  return postCounting<ExactlyPropagator>(BIfdExactly, x, locations);
}

BuiltinStatus BIfdAtLeast(TermWord* x, const int* locations) {
  return postCounting<AtLeastPropagator>(BIfdAtLeast, x, locations);
}

BuiltinStatus BIfdAtMost(TermWord* x, const int* locations) {
  return postCounting<AtMostPropagator>(BIfdAtMost, x, locations);
}

BuiltinStatus BIfdElement(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdElement, x, locations, 3, QX_TYPE_FD "," QX_VECTOR_OF QX_TYPE_INT "," QX_TYPE_FD);
  call.require(0, expect::intVarAny)
      .require(1, expect::vectorOf<expect::integer>)
      .require(2, expect::intVarAny);
  return imposeOn<FdElementPropagator>(call, 0, 1, 2);
}
