// The domain propagators of arithmetic. They enumerate the values of their arguments, so that a run costs the
// product of the sizes of the domains that they combine.
#include "libfd/arithmetic.h"
#include "libfd/posting.h"
#include "libfd/supports.h"

namespace {

// Keeps the values of x and of y that some pair (a, f(a)) uses, with a in x and f(a) in y.
bool keepPairs(FiniteDomain& x, FiniteDomain& y, auto f) {
  Supports xs(x), ys(y);
  for (const int a : x) {
    const int64_t b = f(int64_t{a});
    if (!y.contains(b)) continue;
    xs.add(a);
    ys.add(b);
  }
  return xs.keepIn(x) && ys.keepIn(y);
}

// Keeps the values of x, y and z that some triple (a, b, a ∘ b) uses. The operation grows with b.
bool keepTriples(FiniteDomain& x, FiniteDomain& y, FiniteDomain& z, auto operation) {
  Supports xs(x), ys(y), zs(z);
  for (const int a : x) {
    for (const int b : y) {
      const int64_t c = operation(int64_t{a}, int64_t{b});
      if (c > z.max()) break;
      if (!z.contains(c)) continue;
      xs.add(a);
      ys.add(b);
      zs.add(c);
    }
  }
  return xs.keepIn(x) && ys.keepIn(y) && zs.keepIn(z);
}

template <class Derived, ProfileNode& profile>
struct PairPropagator : PropagatorOf<Derived, profile, BinaryPropagator> {
  using PropagatorOf<Derived, profile, BinaryPropagator>::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(this->x_), y(this->y_);
    const auto pass = [&] { return keepPairs(*x, *y, Derived::image); };
    return passToFixpoint(isSameVariable(this->x_, this->y_), pass, x, y) ? leaveAll(x, y) : PropFailed;
  }
};

// 2x = y
struct TwiceDPropagator : PairPropagator<TwiceDPropagator, twiceDProfile> {
  using PairPropagator::PairPropagator;
  static int64_t image(int64_t a) { return 2 * a; }
};

// x·x = y
struct SquareDPropagator : PairPropagator<SquareDPropagator, squareDProfile> {
  using PairPropagator::PairPropagator;
  static int64_t image(int64_t a) { return a * a; }
};

// x ∘ y = z for an operation that grows with y. The classes first look for their shortcuts.
template <class Derived, ProfileNode& profile>
struct TripleDPropagator : PropagatorOf<Derived, profile, TernaryPropagator> {
  using PropagatorOf<Derived, profile, TernaryPropagator>::PropagatorOf;

  PropagateResult propagate() override {
    const TermWord x_ = this->x_, y_ = this->y_, z_ = this->z_;
    FdVarView x(x_), y(y_), z(z_);
    const auto pass = [&] { return keepTriples(*x, *y, *z, Derived::operation); };
    return passToFixpoint(sharesVariable({x_, y_, z_}), pass, x, y, z) ? leaveAll(x, y, z) : PropFailed;
  }
};

// x + y = z
struct PlusDPropagator : TripleDPropagator<PlusDPropagator, plusDProfile> {
  using TripleDPropagator::TripleDPropagator;
  static int64_t operation(int64_t a, int64_t b) { return a + b; }

  PropagateResult propagate() override {
    if (isUnifyFlagged()) {
      if (isSameVariable(x_, y_)) return replaceBy(new TwiceDPropagator(x_, z_));
      if (isSameVariable(x_, z_)) return replaceByInt(y_, 0);
      if (isSameVariable(y_, z_)) return replaceByInt(x_, 0);
    }
    FdVarView x(x_, ViewMode::Ask), y(y_, ViewMode::Ask);
    if (x->isSingletonValue(0)) return replaceByEquality(y_, z_);
    if (y->isSingletonValue(0)) return replaceByEquality(x_, z_);
    return TripleDPropagator::propagate();
  }
};

// x·y = z
struct TimesDPropagator : TripleDPropagator<TimesDPropagator, timesDProfile> {
  using TripleDPropagator::TripleDPropagator;
  static int64_t operation(int64_t a, int64_t b) { return a * b; }

  PropagateResult propagate() override {
    if (isUnifyFlagged() && isSameVariable(x_, y_)) return replaceBy(new SquareDPropagator(x_, z_));
    return TripleDPropagator::propagate();
  }
};

// x div c = z, with the quotient truncated.
struct DivDPropagator : PropagatorOf<DivDPropagator, divDProfile, VarIntVarPropagator> {
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(x_), z(z_);
    const auto pass = [&] { return keepPairs(*x, *z, [c = int64_t{c_}](int64_t a) { return a / c; }); };
    return passToFixpoint(isSameVariable(x_, z_), pass, x, z) ? leaveAll(x, z) : PropFailed;
  }
};

// x mod c = z
struct ModDPropagator : PropagatorOf<ModDPropagator, modDProfile, VarIntVarPropagator> {
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    return propagateRemainder(x_, z_, c_, [&](FdVarView& x, FdVarView& z) {
      return keepPairs(*x, *z, [c = int64_t{c_}](int64_t a) { return a % c; });
    });
  }
};

}  // namespace

BuiltinStatus BIfdPlusD(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdPlusD, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<PlusDPropagator, 0, 1, 2>(call, expect::intVarBounds);
}

BuiltinStatus BIfdMinusD(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdMinusD, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<PlusDPropagator, 2, 1, 0>(call, expect::intVarBounds);
}

BuiltinStatus BIfdTimesD(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdTimesD, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<TimesDPropagator, 0, 1, 2>(call, expect::intVarBounds);
}

BuiltinStatus BIfdDivD(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDivD, x, locations, 3, QX_FD_CONSTANT_TYPES);
  return imposeWithConstant(call, true,
                            [](TermWord x, int c, TermWord z) { return new DivDPropagator(x, c, z); });
}

BuiltinStatus BIfdModD(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdModD, x, locations, 3, QX_FD_CONSTANT_TYPES);
  return imposeWithConstant(call, true,
                            [](TermWord x, int c, TermWord z) { return new ModDPropagator(x, c, z); });
}
