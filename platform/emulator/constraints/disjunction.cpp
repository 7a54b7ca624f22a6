/*
 * Runs a disjunction of clauses over shared finite-domain variables, where each clause works on
 * its own copies and has a control variable for its state. The set-up builtin gives controls and
 * copies their first domains, the tell builtin applies one constraint on behalf of a clause and
 * then counts the clause down or drops it, and the last builtin imposes the propagator. Each run
 * of the propagator passes the shared domains to the copies, lets the live clauses propagate, and
 * narrows the shared variables to the union of what those clauses allow. When one clause is left,
 * its copies are unified with the shared variables.
 */
#include "constraints/disjunction.h"

#include "builtins/args.h"
#include "constraints/cd_frame.h"
#include "constraints/cd_wrapper.h"
#include "constraints/expectation.h"
#include "constraints/fd_module.h"
#include "machine/unify.h"
#include "support/diagnostics.h"

namespace {

constexpr const char* SetUpTypes =
    "tuple of small int,tuple of finite domain,tuple of tuple var,tuple of var";
constexpr const char* DisjunctionTypes =
    "tuple of finite domain,tuple of finite domain,tuple of of tuple of finite domain";
constexpr const char* UnexpectedType = "Unexpected type in cd manager";

// What is known of a term: a copy that holds no integer constrains nothing. It is good until the next tell.
class DomainOf {
 public:
  // The parameter is dereferenced inside the initializer, so the body sees the final word. The
  // domain of a finite-domain variable is borrowed, not copied, which is why a tell can outdate
  // it.
  explicit DomainOf(TermWord term) : domain_(fdDomainOf(term = qx_deref(term))) {
    if (domain_) return;
    qx_isSmallInt(term) ? own_.initSingleton(qx_smallIntValue(term)) : own_.initFull();
    domain_ = &own_;
  }
  // domain_ may point at own_, so a copied object would refer into the one it was copied from.
  DomainOf(const DomainOf&) = delete;
  DomainOf& operator=(const DomainOf&) = delete;

  const FiniteDomain& operator*() const { return *domain_; }
  const FiniteDomain* operator->() const { return domain_; }

 private:
  const FiniteDomain* domain_;
  FiniteDomain own_;
};

bool isFdTerm(TermWord term) { return isFdInteger(qx_deref(term)) || FdRules::isVariable(qx_deref(term)); }
// The control's upper bound tells how much the clause has still to report. makeControls starts it
// at the count plus ClauseFulfilled, so a clause with count 0 is fulfilled from the start.
bool isFulfilled(TermWord control) { return DomainOf(control)->max() == ClauseFulfilled; }

// Whether a clause uses this copy.
bool isUsed(TermWord copy) {
  // A place that holds something else, such as an atom, is unused. makeCopies leaves such places
  // alone.
  const TermWord word = qx_deref(copy);
  return qx_isSmallInt(word) || FdRules::isVariable(word) || qx_isFreeVar(word) ||
         qx_varObjectOfKind(word, VarKindSimple);
}

// How many of the terms repeat an earlier variable.
int aliasCount(std::span<const TermWord> terms) {
  int count = 0;
  // The increment stands left of the &&, so the index advances for each term. Firsts of 0, 1, 0,
  // -1 give 1: only the third term repeats an earlier one, and a negative entry does not count.
  for (int index = 0; const int first : findEqualVars(terms)) count += first != index++ && first >= 0;
  return count;
}

// It reads the store afresh at each step and writes through tells, because the clauses' propagators run in
// between and may bind, unify or free any copy.
class ConstrDisjPropagator : public PropagatorOf<ConstrDisjPropagator, constrDisjProfile> {
 public:
  ConstrDisjPropagator(TermWord controls, TermWord shared, TermWord copies)
      : controls_(makeTermArray(controls)),
        shared_(makeTermArray(shared)),
        copies_(controls_.size() * shared_.size()) {
    TermWord* next = copies_.data();
    // Rows are laid end to end, and copiesOf finds them by multiplying: with 3 shared variables,
    // clause 2 starts at index 6. This relies on each row being as long as the shared tuple, which
    // BIfdConstrDisj checks before it imposes the propagator.
    for (const TermWord row : VectorElements(copies)) next = QX_getQxTermVector(row, next);
  }

  void updateHeapRefs(bool) override { collectFields(controls_, shared_, copies_); }
  TermWord getParameters() const override { return atoms::nil; }
  PropagateResult propagate() override;

 private:
  int clauseCount() const { return controls_.size(); }
  bool isLive(int clause) const { return !controlIs(controls_[clause], ClauseDropped); }
  std::span<TermWord> copiesOf(int clause) const {
    return {copies_.data() + clause * shared_.size(), static_cast<size_t>(shared_.size())};
  }

  bool updateClause(int clause, bool hasAliases);
  bool checkAliases(int clause);
  bool addsNothing(int clause) const;
  bool narrowToUnion(int position) const;
  bool choose(int chosen) const;
  PropagateResult commit(int clause) const;

  // The order of these members matters: the constructor sizes copies_ from the two before it.
  TermArray controls_;
  TermArray shared_;
  TermArray copies_;  // Clause by clause.
};

PropagateResult ConstrDisjPropagator::propagate() {
  // Counted before the clauses run, as the measure for equalities that a clause has added among
  // its own copies.
  const int sharedAliases = aliasCount(shared_);
  for (int clause = clauseCount(); clause-- > 0;) {
    // A clause that fails is merely dropped. The whole disjunction fails here only if the control
    // cannot take that state.
    if (isLive(clause) && !updateClause(clause, sharedAliases > 0) && !dropClause(controls_[clause]))
      return PropFailed;
  }

  int candidates = clauseCount();
  int lastLive = -1;
  bool isEntailed = false;
  // The loop stops at the first clause found to add nothing, and lastLive is then that clause.
  // Clauses not yet visited are still counted, so candidates is an upper bound in that case; a
  // count of 1 still means that lastLive is the only one.
  for (int clause = clauseCount(); clause-- > 0 && !isEntailed;) {
    if (isLive(clause)) {
      lastLive = clause;
      isEntailed = addsNothing(clause);
    } else {
      --candidates;
    }
  }
  if (candidates == 0) return PropFailed;
  if (candidates == 1) return commit(lastLive);
  // A clause that has unified two of its copies does add something, although no domain shows it.
  if (isEntailed && aliasCount(copiesOf(lastLive)) == sharedAliases)
    return choose(lastLive) ? PropEntailed : PropFailed;

  for (int position = shared_.size(); position-- > 0;) {
    if (!narrowToUnion(position)) return PropFailed;
  }
  // Its work is done once every shared variable is determined, whatever the clauses have still to report.
  return std::ranges::all_of(shared_, qx_isDetermined) ? PropEntailed : PropSleep;
}

// Tells the copies what is known of the shared variables, and lets the clause propagate. False if it fails.
bool ConstrDisjPropagator::updateClause(int clause, bool hasAliases) {
  // Stands before the first change to a copy, so the unifications and tells below all happen
  // inside the frame. It also ends on the early returns.
  CdFrame frame;
  // Must come before the loop: it can put a fresh variable at an unused place, which then counts
  // as used and receives the shared domain below.
  if (hasAliases && !checkAliases(clause)) return false;
  for (int position = shared_.size(); position-- > 0;) {
    const TermWord copy = copiesOf(clause)[position];
    if (isUsed(copy) && tellFd(copy, *DomainOf(shared_[position])) != StatusProceed) return false;
  }
  return frame.propagateLocally();
}

// Unifies the copies of shared variables that have become one.
bool ConstrDisjPropagator::checkAliases(int clause) {
  const std::span<TermWord> copies = copiesOf(clause);
  // An unused place gets a fresh variable here, because it may have to link others. If three
  // shared variables are one and the clause uses only the last two copies, both are unified with
  // the new first copy and so with each other.
  const auto used = [&](int position) {
    return isUsed(copies[position]) ? copies[position] : copies[position] = qx_makeVariable();
  };
  const std::span<const int> firsts = findEqualVars(shared_);
  for (int position = 0; position < shared_.size(); ++position) {
    const int first = firsts[position];
    if (first >= 0 && first != position && qx_unifyTerms(used(first), used(position)) != StatusProceed)
      return false;
  }
  return true;
}

// The copies' domains are subsets of the shared ones, so their sizes tell.
bool ConstrDisjPropagator::addsNothing(int clause) const {
  // Equal domains prove nothing while the clause has constraints still to report, so the control
  // is tested first. An unused copy cannot add anything and passes.
  return isFulfilled(controls_[clause]) &&
         std::ranges::equal(copiesOf(clause), shared_, [](TermWord copy, TermWord variable) {
           return !isUsed(copy) || DomainOf(copy)->size() == DomainOf(variable)->size();
         });
}

bool ConstrDisjPropagator::narrowToUnion(int position) const {
  const int size = DomainOf(shared_[position])->size();
  for (int clause = 0; clause < clauseCount(); ++clause) {
    // If one live clause allows as much as the shared variable has, the union cannot narrow it. An
    // unused copy counts as the full domain, which can be larger than the shared one, hence >= and
    // not ==.
    if (isLive(clause) && DomainOf(copiesOf(clause)[position])->size() >= size) return true;
  }
  FiniteDomain allowed;
  for (int clause = 0; clause < clauseCount(); ++clause) {
    // With copies 1..3 and 5..6 under a shared 1..10, the shared variable is left with 1..3 and
    // 5..6.
    if (isLive(clause)) allowed.uniteWith(*DomainOf(copiesOf(clause)[position]));
  }
  const bool holds = tellFd(shared_[position], allowed) == StatusProceed;
  // Released only after the tell has read the domain, and on failure as well, which is why the
  // outcome is kept in a variable.
  allowed.releaseDescriptor();
  return holds;
}

// Binds the controls that are still open.
bool ConstrDisjPropagator::choose(int chosen) const {
  for (int clause = 0; clause < clauseCount(); ++clause) {
    const int state = clause == chosen ? ClauseCommitted : ClauseDropped;
    // Determined controls are skipped, so clauses dropped earlier are not told again. The pair is
    // a range of one value.
    if (!qx_isDetermined(controls_[clause]) && tellFd(controls_[clause], {state, state}) != StatusProceed)
      return false;
  }
  return true;
}

// The copies become the shared variables, which so inherit their domains, equalities and propagators.
PropagateResult ConstrDisjPropagator::commit(int clause) const {
  for (int position = 0; position < shared_.size(); ++position) {
    const TermWord copy = copiesOf(clause)[position];
    // No other clause is left to fall back on, so a failed unification fails the whole
    // disjunction. The controls are bound only after all copies have been unified.
    if (isUsed(copy) && qx_unifyTerms(copy, shared_[position]) != StatusProceed) return PropFailed;
  }
  return choose(clause) ? PropEntailed : PropFailed;
}

bool isTupleOf(TermWord term, auto isElement) {
  if (!isProperTuple(term)) return false;
  for (const TermWord element : VectorElements(term)) {
    if (!isElement(element)) return false;
  }
  return true;
}

BuiltinStatus failWithWarning(const char* warning) {
  QX_warning("%s", warning);
  return StatusFail;
}

BuiltinStatus makeControls(RecordView counts, RecordView controls) {
  for (uint32_t clause = controls.width(); clause-- > 0;) {
    // A value only holds the place.
    if (qx_isDetermined(controls[clause])) controls.fields()[clause] = qx_makeVariable();
    // A count of 2 gives the range from fdInf to ClauseFulfilled + 2. A count beyond fdSup in
    // either direction is cut to that limit before the addition.
    QX_TRY(tellFd(controls[clause],
                  {fdInf, qx_clampInt(qx_deref(counts[clause]), -fdSup, fdSup) + ClauseFulfilled}));
  }
  return StatusProceed;
}

BuiltinStatus makeCopies(RecordView shared, RecordView copies) {
  for (uint32_t position = shared.width(); position-- > 0;) {
    const TermWord copy = qx_follow(copies[position]);
    // Only plain free places are filled. A value or a variable that is already constrained stays
    // as the caller put it.
    if (!qx_isRef(copy) || qx_varStatus(qx_deref(copy)) != VarStatus::Free) continue;
    const TermWord original = qx_deref(shared[position]);
    // The copy starts with the shared variable's present domain but is not linked to it. Later
    // narrowing reaches it through updateClause.
    QX_TRY(qx_isSmallInt(original) ? qx_unifyTerms(copy, original)
                                   : tellFd(copy, *DomainOf(shared[position])));
  }
  return StatusProceed;
}

}  // namespace

BuiltinStatus BIfdConstrDisjSetUp(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfdConstrDisjSetUp, x, locations, 4, SetUpTypes);
  if (!isTupleOf(call[0], qx_isInt)) return call.typeError(0);
  if (!isProperTuple(call[1])) return call.typeError(1);
  const RecordView controls(call[1]);
  if (RecordView(call[0]).width() != controls.width())
    return failWithWarning("Tuples clauses and b differ in size.");
  QX_TRY(makeControls(RecordView(call[0]), controls));

  // Without shared variables there are no copies to make, but the controls are needed all the
  // same, so they are set up before this test.
  if (qx_isLiteral(call[2])) return StatusProceed;
  if (!isProperTuple(call[2])) return call.typeError(2);
  if (!isProperTuple(call[3])) return call.typeError(3);
  const RecordView shared(call[2]);
  const RecordView rows(call[3]);
  for (uint32_t clause = controls.width(); clause-- > 0;) {
    // With fewer rows than clauses, nil takes the place of a missing row, so the index never runs
    // past the tuple and the check below deals with it.
    const TermWord row = clause < rows.width() ? qx_follow(rows[clause]) : atoms::nil;
    if (!isProperTuple(row)) return call.typeError(3, "2-dim-array expected");
    if (RecordView(row).width() != shared.width())
      return failWithWarning("2-dim-array index incorrect in BIfdConstrDisjSetUp");
    QX_TRY(makeCopies(shared, RecordView(row)));
  }
  return StatusProceed;
}

BuiltinStatus BIfdTellConstraintCD(TermWord* x, const int* locations) {
  const TermWord control = Args{x, locations}[2];
  // A control that is still open is made a finite-domain variable first, so that it can be counted
  // down or dropped.
  if (isUnconstrained(control)) QX_TRY(tellFd(control));
  if (!isFdTerm(control)) return failWithWarning(UnexpectedType);
  // A dropped clause takes no further constraints, and the call succeeds without telling anything.
  if (controlIs(control, ClauseDropped)) return StatusProceed;

  if (BIfdTellConstraint(x, locations) == StatusProceed) {
    countDownClause(control);
    return StatusProceed;
  }
  // A description that fails, that must wait, or that is none fails the clause, and nothing of the tell is
  // left behind.
  machine.clearSuspensionVars();
  machine.exception = {};
  // The failure stays inside the clause. The caller sees one only if the control cannot be set to
  // dropped.
  return dropClause(control) ? StatusProceed : StatusFail;
}

BuiltinStatus BIfdConstrDisj(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdConstrDisj, x, locations, 3, DisjunctionTypes);
  if (!isTupleOf(call[0], isFdTerm)) return failWithWarning(UnexpectedType);
  if (qx_isLiteral(call[1])) {
    // With no shared variables nothing can be propagated, so the answer comes at once from the
    // present controls: success if one clause is fulfilled, without waiting for the others.
    const bool allUnfulfilled = isTupleOf(call[0], [](TermWord control) { return !isFulfilled(control); });
    return allUnfulfilled ? StatusFail : StatusProceed;
  }

  const auto isRow = [&](TermWord row) {
    return isProperTuple(row) && vectorSize(row) == vectorSize(call[1]);
  };
  // The propagator indexes its copies by clause and position, so there must be one row for each
  // control and one copy for each shared variable.
  if (!isProperTuple(call[1]) || !isTupleOf(call[2], isRow) || vectorSize(call[2]) != vectorSize(call[0]))
    return failWithWarning(UnexpectedType);
  call.require(1, expect::vectorOf<expect::intVarAny>);
  return imposeOn<ConstrDisjPropagator>(call, 0, 1, 2);
}
