/*
 * Narrows vectors of sets that are pairwise disjoint, that unite to a total, or both. Disjointness
 * compares the known members of all sets and then excludes each set's from the others, while the
 * union works along a chain of stored partial unions. Both propagators shorten their vector at the
 * end of a run, after moving what a dropped set still implies into removedUnion_ or the
 * neighbouring constraint.
 */
#include "libfs/set_vectors.h"

#include "libfs/set_algebra.h"

namespace {

// No set holds a known member of another, or one of `taken`.
bool keepApart(const FsViews& sets, const FSetValue& taken) {
  for (bool again = true; std::exchange(again, false);) {
    // Without overlap, the union has as many members as the counts add up to. Known members {1,2}
    // and {2,3} unite to 3 members but count 4, so the sets contradict each other.
    FSetValue known = taken;
    int count = taken.card();
    for (const FsVarView& set : sets) {
      known.uniteWith(set->glb());
      count += set->knownIn();
      if (known.card() != count) return false;
    }
    for (const FsVarView& set : sets) {
      const int knownIn = set->knownIn();
      if (!set->excludeAll(known.difference(set->glb()))) return false;
      // The cardinality has made the remaining candidates members.
      again |= set->knownIn() != knownIn;
    }
  }
  return true;
}

}  // namespace

void FsDisjointNPropagator::updateHeapRefs(bool collecting) {
  SetVectorPropagator::updateHeapRefs(collecting);
  removedUnion_.copyDescriptor();
}

PropagateResult FsDisjointNPropagator::propagate() {
  FsViews sets(sets_);
  if (!keepApart(sets, removedUnion_)) return PropFailed;
  if (!sets.leave()) return PropEntailed;

  int open = 0;
  for (int i = 0; i < sets.size(); ++i) {
    if (sets[i]->isValue()) {
      removedUnion_.uniteWith(sets[i]->glb());
    } else {
      // `open` never exceeds `i`, so no set is overwritten before it has been read.
      sets_[open++] = sets_[i];
    }
  }
  sets_.shrink(open);
  return PropSleep;
}

FsUnionNPropagator::FsUnionNPropagator(TermWord sets, TermWord total)
    : PropagatorOf(sets, total), partial_(sets_.size()) {
  if (!partial_.empty()) partial_[0] = FSetConstraint(FSetValue());
}

void FsUnionNPropagator::updateHeapRefs(bool collecting) {
  VectorSetPropagator::updateHeapRefs(collecting);
  collectField(partial_);
  for (FSetConstraint& partial : partial_) partial.copyDescriptors();
}

PropagateResult FsUnionNPropagator::run(bool disjoint) {
  if (sets_.size() == 1) return replaceByEquality(set_, sets_[0]);
  FsVarView total(set_);
  if (sets_.empty()) return total->tellCard(0, 0) ? leaveEntailed(total) : PropFailed;

  FsViews sets(sets_);
  const auto pass = [&] { return (!disjoint || keepApart(sets, {})) && narrowChain(sets, *total); };
  if (!untilStable(pass, sets, total)) return PropFailed;
  if (leaveAll(total, sets) == PropEntailed) return PropEntailed;
  return dropEmptySets(sets_.size()) ? PropSleep : PropFailed;
}

// Walks forwards through the links, and steps back whenever one has narrowed the result of the link before
// it.
bool FsUnionNPropagator::narrowChain(const FsViews& sets, FSetConstraint& total) {
  // With three sets, narrowing partial_[2] at link 2 leads back to link 1 and then to link 2
  // again. The walk cannot step below link 0, because partial_[0] is the fixed empty set and has
  // nothing left to narrow.
  for (int link = 0; link < sets.size();) {
    FSetConstraint& before = partial_[link];
    FSetConstraint& set = *sets[link];
    FSetConstraint& after = link + 1 < sets.size() ? partial_[link + 1] : total;
    const int slackBefore = before.slack();
    if (!untilStable([&] { return narrowUnion(before, set, after); }, before, set, after)) return false;
    link += before.slack() < slackBefore ? -1 : 1;
  }
  return true;
}

// An empty set turns its link into an equality, so partial_[i] is told to partial_[i + 1], which
// moves into the freed slot. Sets A, {}, B with partials {}, p1, p2 become A, B with {}, p2.
bool FsUnionNPropagator::dropEmptySets(int count) {
  int kept = 0;
  for (int i = 0; i < sets_.size(); ++i) {
    const TermWord set = qx_deref(sets_[i]);
    if (i >= count || !qx_isFSetValue(set) || !qx_fsetValue(set).isEmpty()) {
      sets_[kept] = sets_[i];
      partial_[kept++] = partial_[i];
    } else if (i + 1 < sets_.size() && !partial_[i + 1].tellConstraint(partial_[i])) {
      return false;
    }
  }
  sets_.shrink(kept);
  partial_.shrink(kept);
  return true;
}
