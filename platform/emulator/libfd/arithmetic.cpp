// The bounds propagators of arithmetic, and the builtins of all arithmetic.
#include "libfd/arithmetic.h"

#include "libfd/posting.h"
#include "libfd/rounding.h"

namespace {

// f(x) = y for a function f that grows faster than x, so that a variable can be its own image only where it
// is at most the largest fixpoint of f.
template <class Derived, ProfileNode& profile>
struct ImagePropagator : PropagatorOf<Derived, profile, BinaryPropagator> {
  using PropagatorOf<Derived, profile, BinaryPropagator>::PropagatorOf;

  // A variable that is its own image keeps just the values up to the largest fixpoint, and the
  // constraint is then entailed. Otherwise the two narrowings repeat until neither view changes.
  PropagateResult propagate() override {
    FdVarView x(this->x_), y(this->y_);
    if (isSameVariable(this->x_, this->y_))
      return x->keepAtMost(Derived::LargestFixpoint) ? leaveEntailed(x, y) : PropFailed;
    // Each side is narrowed from the bounds the other has now. For 2x = y with x in 0..10 and y in
    // 3..9, x becomes 2..4 and y then 4..8; the next pass changes nothing.
    const auto pass = [&] {
      return x->keepRange(Derived::leastPreimage(y->min()), Derived::greatestPreimage(y->max())) &&
             y->keepRange(Derived::image(x->min()), Derived::image(x->max()));
    };
    return untilStable(pass, x, y) ? leaveAll(x, y) : PropFailed;
  }
};

// 2x = y
struct TwicePropagator : ImagePropagator<TwicePropagator, twiceProfile> {
  using ImagePropagator::ImagePropagator;
  static constexpr int LargestFixpoint = 0;
  static int64_t image(int64_t x) { return 2 * x; }
  // The least preimage rounds up and the greatest rounds down, so that no bound of x has an image
  // outside the bounds of y.
  static int64_t leastPreimage(int64_t y) { return ceilDiv<int64_t>(y, 2); }
  static int64_t greatestPreimage(int64_t y) { return floorDiv<int64_t>(y, 2); }
};

// x·x = y
struct SquarePropagator : ImagePropagator<SquarePropagator, squareProfile> {
  using ImagePropagator::ImagePropagator;
  // Both 0 and 1 are their own squares.
  static constexpr int LargestFixpoint = 1;
  static int64_t image(int64_t x) { return x * x; }
  static int64_t leastPreimage(int64_t y) { return ceilRoot(y, 2); }
  static int64_t greatestPreimage(int64_t y) { return floorRoot(y, 2); }
};

// A factor lies between the least product over its partner's greatest value and the greatest product over the
// partner's least value.
bool narrowFactor(FiniteDomain& factor, const FiniteDomain& partner, const FiniteDomain& product) {
  // A partner whose greatest value is 0 gives no lower bound, and one that may be 0 gives no upper
  // bound; skipping them also avoids a division by zero. With a product in 10..20 and a partner in
  // 3..4, the factor is kept in 3..6.
  if (partner.max() != 0 && !factor.keepAtLeast(ceilDiv<int64_t>(product.min(), partner.max()))) return false;
  return partner.min() == 0 || factor.keepAtMost(floorDiv<int64_t>(product.max(), partner.min()));
}

bool narrowProduct(FiniteDomain& x, FiniteDomain& y, FiniteDomain& z) {
  if (x.isSingleton() && y.isSingleton()) return z.keepOnly(int64_t{x.min()} * y.min());
  for (auto [factor, partner] : {std::pair{&x, &y}, std::pair{&y, &x}}) {
    // With a factor and the product known, the partner is the exact quotient or there is none: 2·y
    // = 7 fails at the remainder 1. A factor 0 goes on to the bounds below, which force the
    // product to 0.
    if (factor->isSingleton() && z.isSingleton() && factor->min() != 0)
      return z.min() % factor->min() == 0 && partner->keepOnly(z.min() / factor->min());
  }
  return z.keepRange(int64_t{x.min()} * y.min(), int64_t{x.max()} * y.max()) && narrowFactor(x, y, z) &&
         narrowFactor(y, x, z);
}

// x·y = z
struct TimesPropagator : PropagatorOf<TimesPropagator, timesProfile, TernaryPropagator> {
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    // Tested before any view is opened, so that the replacement has no views to leave first.
    if (isUnifyFlagged() && isSameVariable(x_, y_)) return replaceBy(new SquarePropagator(x_, z_));
    FdVarView x(x_), y(y_), z(z_);
    return untilStable([&] { return narrowProduct(*x, *y, *z); }, x, y, z) ? leaveAll(x, y, z) : PropFailed;
  }
};

// x div c = z, with the quotient truncated.
struct DivIPropagator : PropagatorOf<DivIPropagator, divIProfile, VarIntVarPropagator> {
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(x_), z(z_);
    // Widened so that the products with the bounds of z are formed in 64 bits. The interval below
    // needs c to be positive: for c = 3 and z in 2..4, x is kept in 6..14.
    const int64_t c = c_;
    const auto pass = [&] {
      return x->keepRange(z->min() * c, z->max() * c + c - 1) && z->keepRange(x->min() / c, x->max() / c);
    };
    return untilStable(pass, x, z) ? leaveAll(x, z) : PropFailed;
  }
};

}  // namespace

// An empty result means that nothing is settled and the views are still open. With any other
// result the caller must return it at once, since the views have been left or the run has failed.
std::optional<PropagateResult> settleRemainder(TermWord x_, TermWord z_, int c, FdVarView& x, FdVarView& z) {
  if (!z->keepAtMost(c - 1)) return PropFailed;
  // Below c, x is its own remainder, so the constraint becomes x = z.
  if (x->max() < c) {
    leaveAll(x, z);
    return replaceByEquality(x_, z_);
  }
  if (x->isSingletonValue(c)) {
    leaveAll(x, z);
    return replaceByInt(z_, 0);
  }
  // The greatest value of x is c itself here, since smaller ones were settled above. For c = 5 and
  // z = 0, just 0 and 5 remain.
  if (x->max() <= c && z->isSingletonValue(0)) {
    FiniteDomain multiples(0, 0);
    multiples.add(c);
    return x->intersectWith(multiples) ? leaveEntailed(x, z) : PropFailed;
  }
  return std::nullopt;
}

namespace {

// Narrows the bounds of x one value at a time, as long as the remainder of the bound is no value of z. Only
// while x spans less than a period are the values of z checked against it.
bool narrowRemainderOnce(FiniteDomain& x, FiniteDomain& z, int64_t c) {
  const auto isRemainder = [&](int64_t value) { return value % c >= z.min() && value % c <= z.max(); };
  // One step for each bound in a pass; the caller repeats the passes until they are stable. For c
  // = 5, x in 6..20 and z in 3..4, x shrinks to 7..19 and then to 8..19.
  if (!isRemainder(x.min()) && !x.keepAtLeast(x.min() + 1)) return false;
  if (!isRemainder(x.max()) && !x.keepAtMost(x.max() - 1)) return false;
  // At least c consecutive values lie between the bounds, so every remainder occurs there and z
  // cannot be narrowed.
  if (x.max() - x.min() >= c - 1) return true;
  // Asks whether some k·c + remainder lies between the bounds of x. The differences can be
  // negative, hence the directed roundings. For c = 5 and x in 8..9, remainder 2 gives 1 >= 2 and
  // is not reached, while 3 gives 1 >= 1 and is.
  const auto reaches = [&](int64_t remainder) {
    return floorDiv(x.max() - remainder, c) >= ceilDiv(x.min() - remainder, c);
  };
  if (!reaches(z.min()) && !z.keepAtLeast(z.min() + 1)) return false;
  return reaches(z.max()) || z.keepAtMost(z.max() - 1);
}

struct ModIPropagator : PropagatorOf<ModIPropagator, modIProfile, VarIntVarPropagator> {
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    // The narrowing runs on open views, and only after the shared rules have left the constraint
    // unsettled.
    return propagateRemainder(x_, z_, c_, [&](FdVarView& x, FdVarView& z) {
      return untilStable([&] { return narrowRemainderOnce(*x, *z, c_); }, x, z);
    });
  }
};

// x^n = y
struct PowerPropagator : PropagatorOf<PowerPropagator, powerProfile, VarVarIntPropagator> {
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_);
    const int64_t n = c_;
    // Every x will do, 0 included, once y is 1.
    if (n == 0) return y->keepOnly(1) ? leaveAll(x, y) : PropFailed;
    // Only 1 has an integer power for a negative exponent.
    if (n < 0) return x->keepOnly(1) && y->keepOnly(1) ? leaveEntailed(x, y) : PropFailed;
    // The roots round inwards: for n = 3 and y in 10..100, x is kept in 3..4 and y then in 27..64.
    // Powers are capped one above fdSup, which keeps them small and still lets a least power that
    // is too large fail.
    const auto pass = [&] {
      return x->keepRange(ceilRoot(y->min(), n), floorRoot(y->max(), n)) &&
             y->keepRange(cappedPower(x->min(), n, fdSup + 1), cappedPower(x->max(), n, fdSup + 1));
    };
    return untilStable(pass, x, y) ? leaveAll(x, y) : PropFailed;
  }
};

}  // namespace

PropagateResult PlusPropagator::propagate() {
  if (isUnifyFlagged()) {
    if (isSameVariable(x_, y_)) return replaceBy(new TwicePropagator(x_, z_));
    if (isSameVariable(x_, z_)) return replaceByInt(y_, 0);
    if (isSameVariable(y_, z_)) return replaceByInt(x_, 0);
  }
  FdVarView x(x_), y(y_), z(z_);
  // Adding 0 leaves an equality of the other two. All views must be left before the replacement.
  for (auto [zero, other] : {std::pair{&x, y_}, std::pair{&y, x_}}) {
    if ((*zero)->isSingletonValue(0)) {
      leaveAll(x, y, z);
      return replaceByEquality(other, z_);
    }
  }
  // Later lines use the bounds just narrowed. From x in 1..5, y in 2..3 and z in 7..10, x becomes
  // 4..5, y stays, and z becomes 7..8.
  const auto pass = [&] {
    return x->keepRange(z->min() - y->max(), z->max() - y->min()) &&
           y->keepRange(z->min() - x->max(), z->max() - x->min()) &&
           z->keepRange(x->min() + y->min(), x->max() + y->max());
  };
  return untilStable(pass, x, y, z) ? leaveAll(x, y, z) : PropFailed;
}

BuiltinStatus BIfdPlus(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdPlus, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<PlusPropagator, 0, 1, 2>(call, expect::intVarBounds);
}

// Posts a - b = d as d + b = a, by handing the arguments to the sum in the order 2, 1, 0.
BuiltinStatus BIfdMinus(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdMinus, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<PlusPropagator, 2, 1, 0>(call, expect::intVarBounds);
}

BuiltinStatus BIfdTimes(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdTimes, x, locations, 3, QX_FD_TYPES_3);
  return imposeWithOneFree<TimesPropagator, 0, 1, 2>(call, expect::intVarBounds);
}

BuiltinStatus BIfdDivI(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDivI, x, locations, 3, QX_FD_CONSTANT_TYPES);
  return imposeWithConstant(call, true,
                            [](TermWord x, int c, TermWord z) { return new DivIPropagator(x, c, z); });
}

BuiltinStatus BIfdModI(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdModI, x, locations, 3, QX_FD_CONSTANT_TYPES);
  return imposeWithConstant(call, true,
                            [](TermWord x, int c, TermWord z) { return new ModIPropagator(x, c, z); });
}

// The exponent is the second argument here but the last one of the propagator. Unlike a divisor,
// it may be zero or negative there, as the propagator has rules for both.
BuiltinStatus BIfdPower(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdPower, x, locations, 3, QX_FD_CONSTANT_TYPES);
  return imposeWithConstant(call, false,
                            [](TermWord x, int n, TermWord z) { return new PowerPropagator(x, z, n); });
}
