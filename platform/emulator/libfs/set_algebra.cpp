/*
 * Narrows two or three sets against each other, using what each must hold and what it can still
 * hold. Apart from inequality, which needs a single look, the relations repeat their rules until
 * the sets are stable. Intersection and union give way to an equality or to disjointness as soon
 * as one operand is known to lie within the other or the intersection is known to be empty.
 */
#include "libfs/set_algebra.h"

namespace {

// What the first set must hold and the second cannot.
FSetValue onlyIn(const FSetConstraint& a, const FSetConstraint& b) { return a.glb().difference(b.lub()); }

bool narrowIntersection(FSetConstraint& x, FSetConstraint& y, FSetConstraint& z) {
  // If Y must hold 3 and Z cannot, X must not hold 3 either, or it would be in the intersection.
  return x.excludeAll(onlyIn(y, z)) && y.excludeAll(onlyIn(x, z)) && z.tellConstraint(x.intersection(y)) &&
         x.tellSupersetOf(z) && y.tellSupersetOf(z);
}

bool narrowDifference(FSetConstraint& x, FSetConstraint& y, FSetConstraint& z) {
  // X lies within the union of Y and Z, so a member of X that Z cannot hold has to be in Y.
  return y.tellDisjoint(z) && z.tellDisjoint(y) && x.tellSubsetOf(y.unionOf(z)) &&
         z.tellConstraint(x.difference(y)) && x.tellSupersetOf(z) && y.includeAll(onlyIn(x, z));
}

// When a set has one undecided element, and the other is a value that it may still equal, a single choice is
// left.
bool avoidValue(FSetConstraint& set, const FSetConstraint& other) {
  if (!other.isValue() || set.unknownSize() != 1) return false;
  // The set is now either its glb() or its lub(). Equal counts mean that the other is the glb(),
  // so the open element must join: against {1}, a set that holds 1 and may hold 2 becomes {1, 2}.
  if (other.knownIn() == set.knownIn()) return set.includeAll(set.lub());
  return set.knownIn() == 0 && set.tellCard(0, 0);
}

}  // namespace

bool narrowUnion(FSetConstraint& x, FSetConstraint& y, FSetConstraint& z) {
  return x.includeAll(onlyIn(z, y)) && y.includeAll(onlyIn(z, x)) && z.tellConstraint(x.unionOf(y)) &&
         x.tellSubsetOf(z) && y.tellSubsetOf(z);
}

PropagateResult FsIntersectionPropagator::propagate() {
  const auto [first, second, result] = terms_;
  FsVarView x(first), y(second), z(result);
  const auto isSimpler = [&] {
    return z->isEmptyValue() || x->isSubsetEntailed(*y) || y->isSubsetEntailed(*x);
  };
  if (!untilStable([&] { return isSimpler() || narrowIntersection(*x, *y, *z); }, x, y, z)) return PropFailed;
  if (!isSimpler()) return leaveWhileTwoAreOpen(x, y, z);

  leaveAll(x, y, z);
  // This case comes first because with Z empty neither operand need lie within the other, which
  // the equality below takes for granted.
  if (z->isEmptyValue()) return replaceBy(new FsDisjointPropagator(first, second));
  return replaceByEquality(x->isSubsetEntailed(*y) ? first : second, result);
}

PropagateResult FsUnionPropagator::propagate() {
  const auto [first, second, result] = terms_;
  FsVarView x(first), y(second), z(result);
  // An empty Z is left to narrowUnion, which keeps both operands within Z and so empties them.
  const auto isSimpler = [&] {
    return !z->isEmptyValue() && (x->isSubsetEntailed(*y) || y->isSubsetEntailed(*x));
  };
  if (!untilStable([&] { return isSimpler() || narrowUnion(*x, *y, *z); }, x, y, z)) return PropFailed;
  if (!isSimpler()) return leaveWhileTwoAreOpen(x, y, z);

  leaveAll(x, y, z);
  return replaceByEquality(x->isSubsetEntailed(*y) ? second : first, result);
}

PropagateResult FsDiffPropagator::propagate() {
  FsVarView x(terms_[0]), y(terms_[1]), z(terms_[2]);
  if (!untilStable([&] { return narrowDifference(*x, *y, *z); }, x, y, z)) return PropFailed;
  return leaveWhileTwoAreOpen(x, y, z);
}

PropagateResult FsSubsumePropagator::propagate() {
  FsVarView x(terms_[0]), y(terms_[1]);
  if (!untilStable([&] { return x->tellSubsetOf(*y) && y->tellSupersetOf(*x); }, x, y)) return PropFailed;
  return leaveWhileTwoAreOpen(x, y);
}

PropagateResult FsDisjointPropagator::propagate() {
  FsVarView x(terms_[0]), y(terms_[1]);
  if (!untilStable([&] { return x->tellDisjoint(*y) && y->tellDisjoint(*x); }, x, y)) return PropFailed;
  return leaveWhileTwoAreOpen(x, y);
}

PropagateResult FsDistinctPropagator::propagate() {
  FsVarView x(terms_[0]), y(terms_[1]);
  if (x->cannotEqual(*y) || avoidValue(*y, *x) || avoidValue(*x, *y)) return leaveEntailed(x, y);
  // Two determined sets that got past cannotEqual are equal, which violates the relation.
  return x->isValue() && y->isValue() ? PropFailed : leaveAll(x, y);
}
