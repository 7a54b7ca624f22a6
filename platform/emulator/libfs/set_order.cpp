/*
 * Keeps a set free of holes, keeps sets in ascending order, and matches ascending integers to the
 * members at the ends of a set. The first two start afresh from the constraints in each run. The
 * matcher remembers between runs how far it has come from either end, and first narrows the
 * integers and the set, so that matching works on the tightened bounds.
 */
#include "libfs/set_order.h"

namespace {

bool narrowToInterval(FSetConstraint& set) {
  if (set.glb().isEmpty()) return true;
  const int low = set.glb().getMin(), high = set.glb().getMax();
  // Everything between two known members belongs to the set: 3 and 7 bring in 4, 5 and 6.
  if (!set.includeAll({low, high})) return false;
  const FSetValue holes = set.notIn();
  const int holeAbove = holes.getNextLarger(high);
  // The nearest holes limit the set on both sides: with 3 to 7 known and holes at 1 and 9, only 2
  // and 8 stay open. Without a hole above, the negative answer must not become the upper limit.
  return set.keepAtLeast(holes.getNextSmaller(low)) && (holeAbove < 0 || set.keepAtMost(holeAbove));
}

bool keepInSequence(const FsViews& sets) {
  int largest = -1;
  for (const FsVarView& set : sets) {
    if (!set->keepAtLeast(largest + 1)) return false;
    // The maximum carries the bound past sets without known members: after a 4, every later set
    // starts at 5 or above.
    largest = std::max(largest, set->glb().getMax());
  }
  int smallest = fsSup + 1;
  for (int i = sets.size() - 1; i >= 0; --i) {
    if (!sets[i]->keepAtMost(smallest - 1)) return false;
    if (!sets[i]->glb().isEmpty()) smallest = sets[i]->glb().getMin();
  }
  return true;
}

}  // namespace

PropagateResult FsConvexPropagator::propagate() {
  FsVarView set(terms_[0]);
  return narrowToInterval(*set) ? leaveAll(set) : PropFailed;
}

PropagateResult FsSeqPropagator::propagate() {
  FsViews sets(sets_);
  if (!keepInSequence(sets)) return PropFailed;
  // A set that occurs twice may have got its members after the pass had left its other place behind.
  if (slackOf(sets) == 0 && !keepInSequence(sets)) return PropFailed;
  return leaveAll(sets);
}

PropagateResult SetIntVectorPropagator::match(Ends ends) {
  FsVarView set(set_);
  FdViews integers(integers_);
  if (std::exchange(isFirstRun_, false)) {
    low_ = set->lub().getMin() - 1;
    high_ = set->lub().getMax() + 1;
    if (!set->tellCard(integers.size(), ends == Ends::Both ? integers.size() : fsFullSize)) return PropFailed;
  }
  // This also ends a run without any integers, where the cardinality told above is all there is to
  // say.
  if (first_ > last_) return leaveEntailed(set, integers);

  if (!keepAscending(integers) || !narrowSet(*set, integers, ends)) return PropFailed;
  if (ends != Ends::Upper && !matchFromBelow(*set, integers)) return PropFailed;
  if (ends != Ends::Lower && first_ != last_ && !matchFromAbove(*set, integers)) return PropFailed;
  return first_ > last_ ? leaveEntailed(set, integers) : leaveAll(set, integers);
}

bool SetIntVectorPropagator::keepAscending(const FdViews& integers) const {
  // Each step reads the minimum just narrowed, so gaps add up: with low_ at 0, three integers from
  // 1 upwards get the minima 1, 2 and 3.
  for (int i = first_, below = low_; i <= last_; below = integers[i++]->min()) {
    if (!integers[i]->keepAtLeast(below + 1)) return false;
  }
  for (int i = last_, above = high_; i >= first_; above = integers[i--]->max()) {
    if (!integers[i]->keepAtMost(above - 1)) return false;
  }
  return true;
}

// The set has no member between the unmatched integers and the matched ones, and holds those that are
// determined.
bool SetIntVectorPropagator::narrowSet(FSetConstraint& set, const FdViews& integers, Ends ends) const {
  const int below = first_ == 0 ? fsInf - 1 : integers[first_ - 1]->max();
  const int above = last_ == integers.size() - 1 ? fsSup + 1 : integers[last_ + 1]->min();
  // If the last integer matched from below is 3 and the next is at least 6, then 4 and 5 cannot be
  // members, as the integers are consecutive ones.
  if (ends != Ends::Upper && !set.excludeAll({below + 1, integers[first_]->min() - 1})) return false;
  if (ends != Ends::Lower && !set.excludeAll({integers[last_]->max() + 1, above - 1})) return false;
  for (int i = first_; i <= last_; ++i) {
    if (integers[i]->isSingleton() && !set.include(integers[i]->min())) return false;
  }
  return true;
}

bool SetIntVectorPropagator::matchFromBelow(const FSetConstraint& set, const FdViews& integers) {
  while (first_ <= last_) {
    const int next = set.lub().getNextLarger(low_);
    // An undecided candidate stops the matching even if a larger member is known: with 4 open and
    // 5 known, the next integer may be either.
    if (!set.isIn(next)) break;
    if (!integers[first_++]->keepOnly(next)) return false;
    low_ = next;
  }
  return true;
}

bool SetIntVectorPropagator::matchFromAbove(const FSetConstraint& set, const FdViews& integers) {
  // Both directions share first_ and last_, so no integer is matched twice when they meet.
  while (first_ <= last_) {
    const int next = set.lub().getNextSmaller(high_);
    if (!set.isIn(next)) break;
    if (!integers[last_--]->keepOnly(next)) return false;
    high_ = next;
  }
  return true;
}
