// FDP.distance: |x - y| compared with z. Once only one sign of x - y is left, the equality becomes a sum and
// the lower bound a linear inequality.
#include "libfd/arithmetic.h"
#include "libfd/linear/bounds_sums.h"
#include "libfd/posting.h"

namespace {

// The bounds of z = b - a, or of b = a + z, on private copies of the domains. False when there are none.
bool keepDifference(FiniteDomain& a, FiniteDomain& b, FiniteDomain& z) {
  // Each line reads the bounds that the lines before it have just narrowed. With a and b in 0..5
  // and z in 3..9, a falls to 0..2, b to 3..5 and then z to 3..5.
  const auto pass = [&] {
    return a.keepRange(int64_t{b.min()} - z.max(), int64_t{b.max()} - z.min()) &&
           b.keepRange(int64_t{a.min()} + z.min(), int64_t{a.max()} + z.max()) &&
           z.keepRange(int64_t{b.min()} - a.max(), int64_t{b.max()} - a.min());
  };
  return untilStable(pass, a, b, z);
}

// The domains under one sign of x - y: high = low + z.
struct SignedCase {
  SignedCase(const FdVarView& low, const FdVarView& high, const FdVarView& z)
      : low(low->copy()),
        high(high->copy()),
        z(z->copy()),
        isPossible(keepDifference(this->low, this->high, this->z)) {}
  // The destructor releases the descriptors of the three domains, so a copy that shared them would
  // release them twice.
  SignedCase(const SignedCase&) = delete;
  ~SignedCase() {
    for (FiniteDomain* domain : {&low, &high, &z}) domain->releaseDescriptor();
  }

  FiniteDomain low, high, z;
  // Stays declared after the domains: members are initialized in this order, and keepDifference
  // needs the three copies.
  bool isPossible;
};

// Where both signs remain possible, each domain keeps what either allows.
struct DistanceEqPropagator : PropagatorOf<DistanceEqPropagator, distanceEqProfile, DistancePropagator> {
  using PropagatorOf::PropagatorOf;
  TermWord getParameters() const override { return buildParameters(RelationAtom::Eq); }

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_), z(z_);
    if (isUnifyFlagged() && isSameVariable(x_, y_))
      return z->keepOnly(0) ? leaveEntailed(x, y, z) : PropFailed;
    const bool isShared = sharesVariable({x_, y_, z_});
    for (int64_t before = -1; before != slackOf(x) + slackOf(y) + slackOf(z);) {
      if (x->isSingleton() && y->isSingleton() && z->isSingleton())
        return std::abs(int64_t{x->min()} - y->min()) == z->min() ? leaveEntailed(x, y, z) : PropFailed;
      before = slackOf(x) + slackOf(y) + slackOf(z);
      // above assumes x = y + z, and below y = x + z. Both narrow copies, so one sign's failure
      // does not touch the real domains.
      SignedCase above(y, x, z), below(x, y, z);
      if (!above.isPossible && !below.isPossible) return PropFailed;
      if (!above.isPossible || !below.isPossible) {
        leaveAll(x, y, z);
        return replaceBy(above.isPossible ? new PlusPropagator(y_, z_, x_) : new PlusPropagator(x_, z_, y_));
      }
      // x is high in one case and low in the other, so the unions are crossed. With x in 0..10, y
      // in 4..5 and z in 3..4, above leaves x 7..9 and below 0..2, so x loses 3..6 and 10.
      above.high.uniteWith(below.low);
      above.low.uniteWith(below.high);
      above.z.uniteWith(below.z);
      if (!x->intersectWith(above.high) || !y->intersectWith(above.low) || !z->intersectWith(above.z))
        return PropFailed;
      if (!isShared) break;
    }
    return leaveAll(x, y, z);
  }
};

// It waits for two of its arguments, and then takes the one or two values out of the third.
struct DistanceNeqPropagator : PropagatorOf<DistanceNeqPropagator, distanceNeqProfile, DistancePropagator> {
  using PropagatorOf::PropagatorOf;
  TermWord getParameters() const override { return buildParameters(RelationAtom::Neq); }

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_), z(z_);
    if (isUnifyFlagged() && isSameVariable(x_, y_))
      return z->keepAtLeast(1) ? leaveEntailed(x, y, z) : PropFailed;
    const auto exclude = [&](FdVarView& open, int64_t a, int64_t b) {
      return open->remove(a) && open->remove(b) ? leaveEntailed(x, y, z) : PropFailed;
    };
    const int64_t xv = x->min(), yv = y->min(), zv = z->min();
    // Determined arguments count 1 for x, 2 for y and 4 for z, and each case reads the minima of
    // those only, where they are the values. With x = 7 and z = 2 the sum is 5, and y loses 5 and
    // 9.
    switch (x->isSingleton() + 2 * y->isSingleton() + 4 * z->isSingleton()) {
      case 7: return std::abs(xv - yv) != zv ? leaveEntailed(x, y, z) : PropFailed;
      case 3: return exclude(z, xv - yv, yv - xv);
      case 5: return exclude(y, xv - zv, zv + xv);
      case 6: return exclude(x, zv + yv, yv - zv);
      default: return leaveAll(x, y, z);
    }
  }
};

// |x - y| + c ≤ z
struct DistanceLeqPropagator : PropagatorOf<DistanceLeqPropagator, distanceLeqProfile, DistancePropagator> {
  using PropagatorOf::PropagatorOf;
  TermWord getParameters() const override { return buildParameters(RelationAtom::Leq); }

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_), z(z_);
    const int64_t c = c_;
    // Holds when even the greatest distance that the bounds allow, plus c, is within z's minimum.
    // For x in 3..5 and y in 4..6 that distance is 6 - 3 = 3.
    if (z->min() >= x->max() - y->min() + c && z->min() >= y->max() - x->min() + c)
      return leaveEntailed(x, y, z);
    if (isUnifyFlagged() && isSameVariable(x_, y_))
      return z->keepAtLeast(c) ? leaveEntailed(x, y, z) : PropFailed;
    // A larger z only makes the relation easier, so z's maximum limits x and y, and z itself loses
    // values only from below. With y in 10..12, z at most 3 and c = 1, x is kept within 8..14.
    const auto pass = [&] {
      return x->keepRange(y->min() - z->max() + c, y->max() + z->max() - c) &&
             y->keepRange(x->min() - z->max() + c, x->max() + z->max() - c) &&
             z->keepAtLeast(std::max(x->min() - y->max(), y->min() - x->max()) + c);
    };
    return untilStable(pass, x, y, z) ? leaveAll(x, y, z) : PropFailed;
  }
};

// |x - y| ≥ z + c
struct DistanceGeqPropagator : PropagatorOf<DistanceGeqPropagator, distanceGeqProfile, DistancePropagator> {
  using PropagatorOf::PropagatorOf;
  TermWord getParameters() const override { return buildParameters(RelationAtom::Geq); }

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_), z(z_);
    // The distance is 0 here, and 0 ≥ z + c leaves room only for z = 0 without strictness.
    if (isUnifyFlagged() && isSameVariable(x_, y_))
      return c_ == 0 && z->keepOnly(0) ? leaveEntailed(x, y, z) : PropFailed;
    const bool isShared = sharesVariable({x_, y_, z_});
    for (int64_t before = -1; before != slackOf(x) + slackOf(y) + slackOf(z);) {
      before = slackOf(x) + slackOf(y) + slackOf(z);
      const int64_t c = c_, xl = x->min(), xh = x->max(), yl = y->min(), yh = y->max(), zl = z->min(),
                    zh = z->max();
      if (yl >= xh + zh + c || xl >= yh + zh + c) return leaveEntailed(x, y, z);
      // With only one sign left, the constraint is linear: z + a - b + c ≤ 0 for b - a ≥ z + c.
      const auto replaceByOneSign = [&](TermWord a, TermWord b) {
        leaveAll(x, y, z);
        return replaceBy(
            makeLinearPropagator(LinearSum::initTernary(1, z_, 1, a, -1, b, c_), RelationAtom::Leq));
      };
      // Even x's maximum does not exceed y by z + c, so y must be the greater.
      if (xh < yl + zl + c) return replaceByOneSign(x_, y_);
      // Past both tests, what is cut out of x or y lies strictly between its bounds. With x in
      // 0..10, y in 4..5, zl = 3 and c = 0, x loses 3..6.
      if (yh < xl + zl + c) return replaceByOneSign(y_, x_);
      // Between those bounds each is too close to the other.
      if (!x->subtract(FiniteDomain(yh - c - zl + 1, yl + zl + c - 1)) ||
          !y->subtract(FiniteDomain(xh - c - zl + 1, xl + zl + c - 1)) ||
          !z->keepAtMost(std::max(xh - yl, yh - xl) - c))
        return PropFailed;
      // The cuts move no bound of x or y and leave zl alone, so a second round could remove more
      // only if one variable fills several places.
      if (!isShared) break;
    }
    return leaveAll(x, y, z);
  }
};

}  // namespace

BuiltinStatus BIfdDistance(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDistance, x, locations, 4, QX_TYPE_FD "," QX_TYPE_FD ",literal," QX_TYPE_FD);
  call.require(2, expect::literal);
  // The relation is read first because it decides how far the other arguments must be constrained.
  const std::optional<RelationAtom> relation = call.ready() ? parseRelation(call[2]) : std::nullopt;
  const expect::Check check = relation == RelationAtom::Neq ? expect::intVarDet : expect::intVarBounds;
  call.require(0, check).require(1, check).require(3, check);
  if (call.ready() && !relation) return call.typeError(2, UnknownRelation);
  if (!call.ready()) return call.status();
  const TermWord a = call[0], b = call[1], d = call[3];
  // The two tests above return whenever relation is empty, so it can be dereferenced.
  switch (*relation) {
    case RelationAtom::Eq: return call.impose(new DistanceEqPropagator(a, b, d, 0));
    case RelationAtom::Neq: return call.impose(new DistanceNeqPropagator(a, b, d, 0));
    // A strict relation passes c = 1: over the integers, |x - y| < z is |x - y| + 1 ≤ z, and |x -
    // y| > z is |x - y| ≥ z + 1.
    case RelationAtom::Leq:
    case RelationAtom::Less: return call.impose(new DistanceLeqPropagator(a, b, d, isStrict(*relation)));
    default: return call.impose(new DistanceGeqPropagator(a, b, d, isStrict(*relation)));
  }
}
