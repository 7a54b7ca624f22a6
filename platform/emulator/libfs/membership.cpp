#include "libfs/membership.h"

namespace {

// The integer is a member of the set.
bool narrowMember(FiniteDomain& integer, FSetConstraint& set) {
  if (!integer.isSingleton() && !integer.intersectWith(set.lub().toDomain())) return false;
  return !integer.isSingleton() || set.include(integer.min());
}

// The integer is the member that `narrowEnd` keeps at one end of the set, which `end` answers. A run makes
// one pass, which the search trees of programs rely on: the next change of either wakes it for the next.
PropagateResult propagateExtreme(TermWord setTerm, TermWord integerTerm, auto narrowEnd, auto end) {
  FsVarView set(setTerm);
  FdVarView integer(integerTerm);
  if (!set->tellCard(1, fsFullSize) || !narrowEnd(*set, *integer) || !narrowMember(*integer, *set))
    return PropFailed;
  // The pass cut the set where the integer ended before it. Determined since, the integer may leave possible
  // members beyond it, and the constraint does not hold yet.
  if (integer->isSingleton() && end(set->lub()) != integer->min()) {
    leaveAll(set, integer);
    return PropSleep;
  }
  return leaveWhileTwoAreOpen(set, integer);
}

}  // namespace

bool isSurelyIn(const FiniteDomain& integer, const FSetConstraint& set) {
  return FSetValue(integer).isSubsetOf(set.glb());
}

bool isSurelyOut(const FiniteDomain& integer, const FSetConstraint& set) {
  return FSetValue(integer).intersection(set.lub()).isEmpty();
}

PropagateResult FsIncludePropagator::propagate() {
  FsVarView set(terms_[0]);
  FdVarView integer(terms_[1]);
  if (!narrowMember(*integer, *set)) return PropFailed;
  return isSurelyIn(*integer, *set) ? leaveEntailed(set, integer) : leaveAll(set, integer);
}

PropagateResult FsExcludePropagator::propagate() {
  FsVarView set(terms_[0]);
  FdVarView integer(terms_[1]);
  if (!integer->isSingleton() && !integer->subtract(set->glb().toDomain())) return PropFailed;
  if (integer->isSingleton() && !set->exclude(integer->min())) return PropFailed;
  return isSurelyOut(*integer, *set) ? leaveEntailed(set, integer) : leaveAll(set, integer);
}

PropagateResult FsCardPropagator::propagate() {
  FsVarView set(terms_[0]);
  FdVarView card(terms_[1]);
  if (!card->keepRange(set->cardMin(), set->cardMax()) || !set->tellCard(card->min(), card->max()))
    return PropFailed;
  return card->isSingleton() ? leaveEntailed(set, card) : leaveAll(set, card);
}

PropagateResult FsIsInPropagator::propagate() {
  const FSetConstraint set = fsConstraintOf(qx_deref(terms_[0]));
  const int element = qx_smallIntValue(terms_[1]);
  if (!set.isIn(element) && !set.isNotIn(element)) return PropSleep;

  const TermWord answer = qx_follow(terms_[2]);
  const PropagateResult result = replaceByEquality(answer, qx_makeBool(set.isIn(element)));
  if (result != PropScheduled) return result;
  // The answer is a future, which has to be waited for. Asking for it may bind it on the spot.
  suspendOnVar(answer);
  return qx_follow(answer) == answer ? PropSleep : PropScheduled;
}

PropagateResult FsMinPropagator::propagate() {
  return propagateExtreme(
      terms_[0], terms_[1],
      [](FSetConstraint& set, FiniteDomain& least) {
        return set.keepAtLeast(least.min()) && (set.glb().isEmpty() || least.keepAtMost(set.glb().getMin()));
      },
      [](const FSetValue& members) { return members.getMin(); });
}

PropagateResult FsMaxPropagator::propagate() {
  return propagateExtreme(
      terms_[0], terms_[1],
      [](FSetConstraint& set, FiniteDomain& greatest) {
        return set.keepAtMost(greatest.max()) && greatest.keepAtLeast(set.glb().getMax());
      },
      [](const FSetValue& members) { return members.getMax(); });
}
