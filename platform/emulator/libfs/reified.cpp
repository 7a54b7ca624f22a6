/*
 * Propagates relations whose truth is a 0/1 variable. While that is open, the runs for equality
 * and inclusion only look at their operands, and once it is 0 or 1 they hand over to the plain
 * relation or its opposite. Membership of a fixed integer narrows both ways itself. The bounds
 * choices are made together in one run, until none is forced any more.
 */
#include "libfs/reified.h"

#include "libfs/membership.h"
#include "libfs/set_algebra.h"

namespace {

// Ends a run that has looked at a relation, and at an undetermined variable for its truth.
PropagateResult report(TermWord truth, bool holds, bool isViolated) {
  if (!holds && !isViolated) return PropSleep;
  FdVarView view(truth);
  // The callers have dealt with 0 and 1, so the variable is still open here and can take either
  // value.
  view->keepOnly(holds);
  return leaveEntailed(view);
}

// The views of one choice.
class ChoiceViews {
 public:
  explicit ChoiceViews(const AllOrNothing& choice)
      : fullSet_(qx_fsetValue(choice.fullSet)),
        fullInteger_(choice.fullInteger),
        set_(choice.set),
        integer_(choice.integer),
        flag_(choice.flag) {}

  // What holds either way. A negative integer rules out the full alternative, but not the empty one.
  bool narrowToAlternatives() {
    return set_->keepWithin(fullSet_) && integer_->keepAtMost(std::max(fullInteger_, 0));
  }

  bool mayBeEmpty() const { return integer_->min() == 0 && set_->knownIn() == 0 && flag_->min() == 0; }
  // Counting members is enough because narrowToAlternatives has kept the set within fullSet_: if
  // that is {1, 2, 3} and the set has lost 2, only two are possible and the full alternative is
  // gone.
  bool mayBeFull() const {
    return fullInteger_ >= 0 && integer_->max() >= fullInteger_ && set_->lub().card() >= fullSet_.card() &&
           flag_->max() == 1;
  }

  bool choose(bool full) {
    isMade = true;
    const int card = full ? fullSet_.card() : 0;
    return integer_->keepOnly(full ? fullInteger_ : 0) && flag_->keepOnly(full) && set_->tellCard(card, card);
  }

  void leave() { leaveAll(set_, integer_, flag_); }

  bool isMade = false;

 private:
  const FSetValue& fullSet_;
  int fullInteger_;
  FsVarView set_;
  FdVarView integer_;
  FdVarView flag_;
};

bool makeForcedChoices(std::span<ChoiceViews> choices) {
  if (!std::ranges::all_of(choices, &ChoiceViews::narrowToAlternatives)) return false;
  // Choices may share variables, so one that is made may force another that has been passed already.
  for (bool again = true; std::exchange(again, false);) {
    for (ChoiceViews& choice : choices) {
      if (choice.isMade || (choice.mayBeEmpty() && choice.mayBeFull())) continue;
      // When neither alternative is possible, this tries the full one, and one of its steps fails.
      if (!choice.choose(!choice.mayBeEmpty())) return false;
      again = true;
    }
  }
  return true;
}

}  // namespace

PropagateResult FsEqualRPropagator::propagate() {
  const auto [first, second, truth] = terms_;
  if (qx_deref(truth) == qx_makeSmallInt(1)) return replaceByEquality(first, second);
  if (qx_deref(truth) == qx_makeSmallInt(0)) return replaceBy(new FsDistinctPropagator(first, second));
  // Two open sets with the same bounds may still end up different, so X must be determined before
  // equality holds.
  const FsVarView x(first, ViewMode::Ask), y(second, ViewMode::Ask);
  return report(truth, x->isValue() && x->equals(*y), x->cannotEqual(*y));
}

PropagateResult FsIncludeRPropagator::propagate() {
  const auto [setTerm, integerTerm, truth] = terms_;
  if (qx_deref(truth) == qx_makeSmallInt(1)) return replaceBy(new FsIncludePropagator(setTerm, integerTerm));
  if (qx_deref(truth) == qx_makeSmallInt(0)) return replaceBy(new FsExcludePropagator(setTerm, integerTerm));
  const FsVarView set(setTerm, ViewMode::Ask);
  const FdVarView integer(integerTerm, ViewMode::Ask);
  return report(truth, isSurelyIn(*integer, *set), isSurelyOut(*integer, *set));
}

PropagateResult FsIsInRPropagator::propagate() {
  FsVarView set(terms_[0]);
  const int element = qx_smallIntValue(terms_[1]);
  FdVarView truth(terms_[2]);
  // An element decided in S settles B, and an undecided one follows a determined B. Its membership
  // cannot change afterwards, so nothing is left to watch.
  if (set->isIn(element) || set->isNotIn(element)) {
    if (!truth->keepOnly(set->isIn(element))) return PropFailed;
  } else if (!truth->isSingleton()) {
    return leaveAll(set, truth);
  } else if (!(truth->min() == 1 ? set->include(element) : set->exclude(element))) {
    return PropFailed;
  }
  return leaveEntailed(set, truth);
}

void FsBoundsNPropagator::updateHeapRefs(bool /*collecting*/) {
  choices_.updateHeapRefs();
  for (AllOrNothing& choice : choices_)
    collectFields(choice.fullSet, choice.set, choice.integer, choice.flag);
}

PropagateResult FsBoundsNPropagator::propagate() {
  const std::span views(static_cast<ChoiceViews*>(cpiHeapAlloc(choices_.size() * sizeof(ChoiceViews))),
                        choices_.size());
  for (int i = 0; i < choices_.size(); ++i) std::construct_at(&views[i], choices_[i]);
  const bool isConsistent = makeForcedChoices(views);
  int open = 0;
  for (int i = 0; isConsistent && i < choices_.size(); ++i) {
    views[i].leave();
    // Since open never exceeds i, no entry is overwritten before it is read: of three choices with
    // the second made, the third moves to index 1.
    if (!views[i].isMade) choices_[open++] = choices_[i];
  }
  // The views were constructed by hand in raw memory, so they are destroyed by hand too, on
  // failure as well.
  std::ranges::destroy(views);
  if (!isConsistent) return PropFailed;
  if (open == 0) return PropEntailed;
  choices_.shrink(open);
  return PropSleep;
}
