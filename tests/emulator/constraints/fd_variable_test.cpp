// The rule for local and global variables, first step by step in a board that is entered by hand, then
// through real spaces.
#include <gtest/gtest.h>

#include "machine/installation.h"
#include "machine/unify.h"
#include "tests/emulator/constraints/test_propagators.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

using FdVariableTest = MachineTest;

const auto n = qx_makeSmallInt;

// A sleeping propagator of the current board on each list of a variable.
class Probes {
 public:
  explicit Probes(TermWord variable) {
    for (const FdEvent event : {FdEvent::Determined, FdEvent::Bounds, FdEvent::Any}) {
      auto* probe = new Scripted(atoms::nil, [](const TermArray&) { return PropSleep; });
      // The record belongs to the board that is current now, so probes made before Scene enters
      // its space stay with the outer board.
      records_.push_back(PropagatorRecord::make(probe, machine.currentBoard));
      attachPropagator(records_.back(), qx_refCell(qx_follow(variable)), eventMaskOf(event));
    }
  }

  // Those that have been woken since the last call, as "dba" or a part of it; in capitals if by a
  // unification.
  std::string take() {
    std::string woken;
    for (size_t index = 0; index < records_.size(); ++index) {
      PropagatorRecord* record = records_[index];
      // The index follows the order of the events in the constructor, so a tell that wakes Bounds
      // and Any but not Determined yields "ba".
      if (record->has(PropagatorFlag::Scheduled))
        woken += (record->has(PropagatorFlag::Unified) ? "DBA" : "dba")[index];
      record->clear(PropagatorFlag::Scheduled, PropagatorFlag::Unified);
    }
    return woken;
  }

 private:
  std::vector<PropagatorRecord*> records_;
};

// Two outer variables and two inner ones, with probes of the outer board on the former.
class Scene {
 public:
  // The members are initialized in their order of declaration: the text and the probes need the
  // outer variables, and the probes must be made while the outer board is still current.
  Scene(const IntSet& x, const IntSet& y)
      : outer_{newFdVar(x), newFdVar(y)},
        before_(outerText()),
        outerProbes_{Probes(outer_[0]), Probes(outer_[1])} {
    qx_descendInto(heapNew<SpaceActor>(machine.currentBoard)->board);
    inner_ = {newFdVar(x), newFdVar(y)};
  }

  // Failing the space must undo what was done to the outer variables from inside it: their text
  // has to be the one from before, and the probes of the outer board must not have been woken.
  ~Scene() {
    qx_failCurrentBoard();
    EXPECT_EQ(outerText(), before_);
    EXPECT_EQ(outerProbes_[0].take() + outerProbes_[1].take(), "");
  }

  TermWord variable(int index, bool isLocal) const { return (isLocal ? inner_ : outer_)[index]; }

 private:
  std::string outerText() const { return textOf(qx_makeList(outer_)); }

  std::array<TermWord, 2> outer_;
  std::string before_;
  Probes outerProbes_[2];
  std::array<TermWord, 2> inner_{};
};

// Compares with the text of a fresh variable, so the same check serves a domain of one value,
// where both sides print the integer. The variable has to be of the Boolean kind exactly if the
// domain is {0, 1}, also after narrowing.
void expectDomain(TermWord variable, const IntSet& domain) {
  EXPECT_EQ(textOf(variable), textOf(newFdVar(domain)));
  EXPECT_EQ(qx_varObjectOfKind(qx_deref(variable), VarKindBool) != nullptr, domain == (IntSet{0, 1}));
}

// Unifies two variables and derives the expected outcome from the intersection. With {0, 1, 2, 3}
// and {1, 2, 3} only the first narrows: if it is global the change must be trailed, if it is local
// and the other global the trail stays empty.
void checkUnification(const IntSet (&domains)[2], const bool (&isLocal)[2], bool replays) {
  const Scene scene(domains[0], domains[1]);
  const TermWord variables[] = {scene.variable(0, isLocal[0]), scene.variable(1, isLocal[1])};
  Probes probes[] = {Probes(variables[0]), Probes(variables[1])};
  IntSet both;
  std::ranges::set_intersection(domains[0], domains[1], std::inserter(both, both.end()));

  machine.installingScript = replays;
  const BuiltinStatus status = qx_unifyTerms(variables[0], variables[1]);
  machine.installingScript = false;
  ASSERT_EQ(status, both.empty() ? StatusFail : StatusProceed);

  bool needsTrail = !isLocal[0] && !isLocal[1];
  for (const int i : {0, 1}) {
    const bool narrows = both != domains[i];
    // While a script is replayed, fewer lists wake. A local variable wakes if it narrows or meets
    // another local one, a global variable if it narrows and meets another global one. So a global
    // {0, 1, 2, 3} that is unified with a local {1, 2, 3} stays quiet.
    const bool wakesInReplay = isLocal[i] ? narrows || isLocal[1 - i] : narrows && !isLocal[1 - i];
    EXPECT_EQ(probes[i].take(), !both.empty() && (!replays || wakesInReplay) ? "DBA" : "") << i;
    expectDomain(variables[i], both.empty() ? domains[i] : both);
    needsTrail |= narrows && !isLocal[i];
  }
  EXPECT_EQ(!machine.trail.isAtMark(), needsTrail && !both.empty());
  if (both.size() < 2) return;
  EXPECT_TRUE(isSameVariable(variables[0], variables[1]));
  ASSERT_EQ(qx_unifyTerms(variables[0], n(*both.begin())), StatusProceed);
  // Binding the merged variable wakes the probes of both, so neither lost its lists in the merge.
  // The letters are small, as the partner is an integer.
  EXPECT_EQ(probes[0].take() + probes[1].take(), "dbadba");
}

TEST_F(FdVariableTest, UnifiesEveryPairOfKindsLocalOrGlobal) {
  // The pairs cover an empty intersection ({0, 1} with {2, 3}), a single common value ({0, 1} with
  // {1, 2, 3}), equal domains, and a Boolean result ({0, 1, 2, 3} with {0, 1, 5}).
  const IntSet domains[] = {{0, 1}, {0, 1, 2, 3}, {0, 1, 5}, {1, 2, 3}, {2, 3}, {5, 2000}};
  for (const IntSet& x : domains) {
    for (const IntSet& y : domains) {
      for (int flags = 0; flags < 8; ++flags) {
        SCOPED_TRACE(textOf(describe(x)) + textOf(describe(y)) + std::to_string(flags));
        checkUnification({x, y}, {(flags & 1) != 0, (flags & 2) != 0}, (flags & 4) != 0);
      }
    }
  }
}

TEST_F(FdVariableTest, TellsAndViewsWakeTheirEventsAndKeepAllLists) {
  // Tells and views differ when a hole appears inside: from {0, 1, 2, 3} to {0, 2, 3} the bounds
  // stay 0 and 3, and a view wakes just Any while a tell wakes Bounds as well.
  const struct {
    IntSet from, to;
    const char* wokenByTell;
    const char* wokenByView;
  } rows[] = {
      {{0, 1, 2, 3}, {0, 1, 2, 3}, "", ""},  {{0, 1, 2, 3}, {0, 2, 3}, "ba", "a"},
      {{0, 1, 2, 3}, {1, 2, 3}, "ba", "ba"}, {{0, 1, 2, 3}, {0, 1}, "ba", "ba"},
      {{0, 2, 2000}, {2}, "dba", "dba"},     {{0, 1}, {0, 1}, "", ""},
      {{0, 1}, {1}, "dba", "dba"},
  };
  for (const auto& row : rows) {
    for (int flags = 0; flags < 4; ++flags) {
      SCOPED_TRACE(textOf(describe(row.from)) + textOf(describe(row.to)) + std::to_string(flags));
      const Scene scene(row.from, row.from);
      const TermWord variable = scene.variable(0, (flags & 1) != 0);
      Probes probes(variable);
      const FiniteDomain told = FiniteDomain::fromDescription(describe(row.to));
      if ((flags & 2) != 0) {
        FdVarView first(variable), second(variable);
        second->intersectWith(told);
        EXPECT_EQ(first.leave(), row.to.size() > 1);
        EXPECT_EQ(second.leave(), row.to.size() > 1);
        EXPECT_TRUE(*first == told && *second == told);
      } else {
        // No row has a value from 10 to 20, so this tell fails, and it must not disturb the domain
        // for the tell that follows.
        EXPECT_EQ(tellFd(variable, {10, 20}), StatusFail);
        EXPECT_EQ(tellFd(variable, told), StatusProceed);
      }
      EXPECT_EQ(probes.take(), (flags & 2) != 0 ? row.wokenByView : row.wokenByTell);
      expectDomain(variable, row.to);
      if (row.to.size() == 1) continue;
      for (const TermWord misfit : {n(7), atoms::nil}) EXPECT_EQ(qx_unifyTerms(variable, misfit), StatusFail);
      ASSERT_EQ(qx_unifyTerms(variable, n(*row.to.begin())), StatusProceed);
      EXPECT_EQ(probes.take(), "dba");
    }
  }
}

TEST_F(FdVariableTest, AnEncapsulatedViewLeavesTheOtherViewsOfItsVariableAlone) {
  for (int flags = 0; flags < 8; ++flags) {
    SCOPED_TRACE(flags);
    const IntSet domain = (flags & 1) != 0 ? IntSet{0, 1} : IntSet{0, 1, 3};
    const Scene scene(domain, domain);
    const TermWord variable = scene.variable(0, (flags & 2) != 0);
    // The two encapsulated views share one hidden domain, apart from the variable's own. Hence 0
    // and 1 can be kept side by side here, though in a single domain the second would leave
    // nothing.
    FdVarView hidden(variable, ViewMode::Encapsulated), twin(variable, ViewMode::Encapsulated),
        open(variable);
    hidden->keepOnly(0);
    open->keepOnly(1);
    EXPECT_TRUE(twin->isSingletonValue(0));
    EXPECT_TRUE(FdVarView(variable, ViewMode::Ask)->isSingletonValue(1));
    EXPECT_EQ((flags & 4) != 0 ? leaveAll(hidden, twin, open) : leaveAll(open, twin, hidden), PropEntailed);
    EXPECT_EQ(textOf(variable), "1");
  }
}

PropagateResult narrowAndFail(const TermArray& terms) {
  FdViews views(terms);
  for (FdVarView& view : views) view->remove(view->max());
  return PropFailed;
}

TEST_F(FdVariableTest, AFailedRunChangesNothingWhereTheFailureCanBeCaught) {
  const auto check = [] {
    const TermWord x = newFdVar({1, 3, 5}), b = newFdVar(0, 1);
    TermWord vector = qx_makeList({x, b, x, b});
    EXPECT_EQ((BIscripted<narrowAndFail, expect::intVarAny>(&vector, nullptr)), StatusFail);
    // Leaves {1 3} if x still has its three values; had the failed run's removals of 5 and 3
    // stayed, 1 alone would remain.
    post(BIlessEq, {qx_makeList({x, n(3)})});
    EXPECT_EQ(textOf(qx_makeList({x, b})), "[_{1 3} _{0#1}]");
    return x;
  };
  check();
  TestSpace([&] {
    machine.currentThread->set(ThreadFlag::HasCatchFrames);
    return check();
  });
}

TEST_F(FdVariableTest, TellingAnOuterFreeVariableWakesThoseInsideThatWaitForIt) {
  const Root x = qx_makeVariable();
  TestSpace space([&] {
    const TermWord y = newFdVar(0, 9);
    post(BIlessEq, {qx_makeList({y, x})});
    return y;
  });
  space.run([&](TermWord) { post("FDB.tellConstraint", {describe({2, 4}), x}); });
  // The space knows that x is at most 4 and has narrowed y, while x itself stays free when seen
  // from outside.
  EXPECT_EQ(textOf(qx_makeList({x, space.root()})), "[_<simple> _{0#4}]");
}

TEST_F(FdVariableTest, WhatTheParentTellsReachesThoseThatWaitForTheStandIn) {
  // The parent's domain leaves one value, makes the stand-in needless, or narrows it further.
  for (const IntSet& told : {IntSet{0, 1}, IntSet{1, 2, 3, 4, 5}, IntSet{1, 2, 9}}) {
    const Root x = newFdVar(0, 9);
    TestSpace space([&] {
      const TermWord y = newFdVar(0, 9);
      post("FDB.tellConstraint", {describe({1, 2, 3, 4, 5}), x});
      post(BInotEqual, {qx_makeList({x, y, n(0)})});
      return y;
    });
    post("FDB.tellConstraint", {describe(told), x});
    space.run([](TermWord) {});
    postEqual(x, n(1));
    runUntilIdle();
    EXPECT_EQ(textOf(space.root()), "_{0 2#9}");
    EXPECT_EQ(space.status(), "succeeded(entailed)");
  }
}

// One equation of the script hands the stand-in's propagator to the outer variable, and the next binds that.
TEST_F(FdVariableTest, AScriptWakesWhatAnOuterVariableAdoptedDuringIt) {
  for (const bool bindsFirst : {false, true}) {
    const Root x = newFdVar(0, 9), y = newFdVar(0, 9);
    TestSpace space([&] {
      const TermWord z = newFdVar(0, 9);
      if (bindsFirst) postEqual(y, n(3));
      post("FDB.tellConstraint", {describe({2, 3}), x});
      post(BInotEqual, {qx_makeList({x, z, n(0)})});
      postEqual(y, n(3));
      return z;
    });
    post("FDB.tellConstraint", {describe({2, 3}), x});
    // Inside the space y is 3, so this makes x 3 there, and the inequality removes 3 from z.
    postEqual(x, y);
    runUntilIdle();
    EXPECT_EQ(textOf(space.root()), "_{0#2 4#9}");
  }
}

TEST_F(FdVariableTest, AThreadStillWaitsForTwoOuterVariablesThatItsSpaceMadeEqual) {
  const Root x = newFdVar(0, 9), y = newFdVar(0, 9);
  TestSpace space([&] {
    const TermWord isSmall = qx_makeVariable();
    postEqual(x, y);
    post("FDB.watchMax", {x, n(5), isSmall});
    return isSmall;
  });
  // Binds y although the thread was given x; as the space made them equal, the wait must end
  // through either one, and 2 is within the limit of 5.
  space.run([&](TermWord) { postEqual(y, n(2)); });
  EXPECT_EQ(textOf(space.root()), "true");
}

TEST_F(FdVariableTest, ASpaceIsNotStableOnceItsPropagatorWaitsForAnOuterVariable) {
  const Root outer = newFdVar(2, 5);
  TestSpace space([] {
    const TermWord variables = qx_makeList(newFdVars(2, 0, 9));
    post(BIlessEq, {variables});
    return variables;
  });
  EXPECT_EQ(space.status(), "succeeded(suspended)");
  space.run([&](TermWord root) { postEqual(qx_head(qx_deref(root)), outer); });
  // The parent can still narrow the outer variable that the propagator now depends on, so the
  // space counts as blocked, not as suspended.
  EXPECT_TRUE(space.status().starts_with("blocked("));
  postEqual(outer, n(5));
  runUntilIdle();
  EXPECT_EQ(textOf(space.root()) + space.status(), "[5 _{5#9}]succeeded(entailed)");
}

TEST_F(FdVariableTest, AnEqualityTestChangesNothing) {
  const TermWord x = newFdVar(0, 5), y = newFdVar(3, 9), b = newFdVar(0, 1);
  // x and y can be equal in 3 to 5, and 4 fits y, so the answer is open. In the next test x = y
  // leaves 3 to 5, which shares nothing with b; there the two pairs clash only when taken
  // together.
  EXPECT_EQ(qx_testEquality(qx_makeList({x, y}), qx_makeList({y, n(4)})), StatusSuspend);
  EXPECT_EQ(qx_testEquality(qx_makeList({x, b}), qx_makeList({y, x})), StatusFail);
  EXPECT_EQ(textOf(qx_makeList({x, y, b})), "[_{0#5} _{3#9} _{0#1}]");
}

}  // namespace
