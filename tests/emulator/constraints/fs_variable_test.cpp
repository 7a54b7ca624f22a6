// Set variables and the module FSB.
#include "constraints/fs_variable.h"

#include <cstdlib>

#include "constraints/fs_view.h"
#include "include/qx.h"
#include "tests/emulator/constraints/test_propagators.h"
#include "tests/support/constraints/set_story.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

using FsVariableTest = MachineTest;

// The set keeps the letters sorted, which is why the expected strings are in alphabetical order,
// such as "abgl".
std::set<char> woken;

template <FsEvent event>
PropagateResult probe(const TermArray&) {
  // The letter is found by the number of the event, so the string depends on the order of the
  // enumerators in FsEvent.
  woken.insert("glvab"[static_cast<int>(event)]);
  return PropSleep;
}

template <FsEvent event>
void watch(TermWord set) {
  post(BIscripted<probe<event>, expect::fsVar<event>>, {qx_makeList({set})});
}

// Which of the events glb, lub, value, any and both (glb and lub) the step causes, by their initials.
std::string eventsOf(TestSpace& space, const TestSpace::Step& step) {
  woken.clear();
  space.run(step);
  return {woken.begin(), woken.end()};
}

template <bool (FSetConstraint::*tell)(int64_t), int element>
void narrowInView(TermWord set) {
  // The change goes through one of two views of the same set, and both are then left together; it
  // must still cause its events and reach the variable.
  FsVarView view(set), twin(set);
  ((*twin).*tell)(element);
  leaveAll(view, twin);
}

TEST_F(FsVariableTest, ChangesWakeTheirEventsAndLeaveAnOuterVariableAlone) {
  // A range that does not determine the set wakes nothing.
  const auto cardRange = [](TermWord set) {
    post("FSB.cardRange", {qx_makeSmallInt(3), qx_makeSmallInt(3), set});
  };
  // The probed set starts as {1}..{1#3 70 100} with 2 to 3 elements. Keeping at most 2 leaves {1
  // 2} as the largest set, and as two elements are required, the set is determined. Telling the
  // range 0 to 99 takes away 100 and wakes the glb list too, whereas excluding 70 in a view wakes
  // the lub list without it.
  const struct {
    TestSpace::Step change;
    const char *events, *result;
  } rows[] = {
      {narrowInView<&FSetConstraint::include, 1>, "", "_{{1}..{1#3 70 100}}#{2#3}"},
      {narrowInView<&FSetConstraint::include, 70>, "abg", "_{{1 70}..{1#3 70 100}}#{2#3}"},
      {narrowInView<&FSetConstraint::exclude, 70>, "abl", "_{{1}..{1#3 100}}#{2#3}"},
      {narrowInView<&FSetConstraint::keepAtMost, 2>, "abglv", "{1 2}#2"},
      {[](TermWord set) { tellFSet(set); }, "", "_{{1}..{1#3 70 100}}#{2#3}"},
      {[](TermWord set) {
         tellFSet(set, {{}, {0, 99}});
       },
       "abgl", "_{{1}..{1#3 70}}#{2#3}"},
      {cardRange, "", "_{{1}..{1#3 70 100}}#3"},
      {[](TermWord set) {
         postEqual(set, newSetVar({2}, {1, 2, 3, 4}));
       },
       "abglv", "_{{1 2}..{1#3}}#{2#3}"},
      {[](TermWord set) {
         postEqual(set, qx_makeFSetValue({1, 3}));
       },
       "abglv", "{1#3}#3"},
  };
  const auto newSet = [] { return newSetVar({1}, {1, 2, 3, 70, 100}, 2, 3); };
  for (const auto& row : rows) {
    for (const bool isLocal : {false, true}) {
      SCOPED_TRACE(row.result + std::to_string(isLocal));
      const Root outer = newSet();
      TestSpace space([&] {
        const TermWord set = isLocal ? newSet() : TermWord(outer);
        watch<FsEvent::Glb>(set), watch<FsEvent::Lub>(set), watch<FsEvent::Value>(set);
        watch<FsEvent::Any>(set), watch<FsEvent::GlbAndLub>(set);
        return set;
      });
      EXPECT_EQ(eventsOf(space, row.change), row.events);
      collect();
      space.run([&](TermWord set) { EXPECT_EQ(textOf(set), row.result); });
      EXPECT_EQ(textOf(outer), "_{{1}..{1#3 70 100}}#{2#3}");

      // All lists are still there for the next change.
      const auto determine = [](TermWord set) {
        // The value has to fit the result of the row: with 70 in the lower bound and at most 3
        // elements, {1 2 3} would fail, so {1 2 70} is taken.
        const int second = fsConstraintOf(qx_deref(set)).isIn(70) ? 70 : 3;
        if (!qx_isDetermined(set))
          postEqual(set, qx_makeFSetValue(FSetValue(1, 2).unionOf({second, second})));
      };
      // A result that begins with an underscore is still a variable, so determining it wakes the
      // five lists; a row that ended with a value has nothing more to cause.
      EXPECT_EQ(eventsOf(space, determine), row.result[0] == '_' ? "abglv" : "");
    }
  }
}

TEST_F(FsVariableTest, AFailedCardinalityLeavesTheVariableAsItWas) {
  const TermWord set = newSetVar({1}, {1, 2, 3});
  EXPECT_EQ(callBuiltin("FSB.cardRange", {qx_makeSmallInt(4), qx_makeSmallInt(9), set}), StatusFail);
  EXPECT_EQ(textOf(set), "_{{1}..{1#3}}#{1#3}");
}

TEST_F(FsVariableTest, ReadsValuesAndVariables) {
  const std::string read =
      " getGlb(S A) getKnownIn(S A) getLub(S B) getUnknown(S C) getKnownNotIn(S D) getCard(S E)"
      " getNumOfKnownIn(S F) getNumOfUnknown(S G) getNumOfKnownNotIn(S H) ";
  const std::string shown = " ? A B C D E F G H";
  // In the fourth story the readers come before the set and have to wait until it is told. In the
  // third, 2 of the 134217727 values of the universe are excluded and 4 is known to be in, so
  // 134217724 are unknown. isValueB does not answer false for an open set but waits, which leaves
  // A unbound and the story stuck.
  expectStories({
      {"eq(S {})" + read + shown, "nil nil nil [0#134217726] 0 0 0 134217727 entailed"},
      {"eq(S {1 2 100})" + read + shown,
       "[1#2 100] [1#2 100] nil [0 3#99 101#134217726] 3 3 0 134217724 entailed"},
      {"set(4 compl([0 70]) S) cardRange(2 5 S)" + read + shown,
       "[4] [1#69 71#134217726] [1#3 5#69 71#134217726] [0 70] 2#5 1 134217724 2 entailed"},
      {read + "set(nil 1#2 S)" + shown, "nil [1#2] [1#2] [0 3#134217726] 0#2 0 2 134217725 entailed"},
      {"set(nil 1#2 S) isValueB(S A) isValueB(7 B) ? A B", "_ false stuck"},
      {"set(nil 1#2 S) isValueB(S A) eq(S {1}) ? A", "true entailed"},
  });
  define("Value", qx_makeFSetValue({1, 3}));
  define("Set", newSetVar({}, {1}));
  EXPECT_EQ(call("FSB.isVarB", "Set") + call("FSB.isVarB", "Value") + call("FSB.isVarB", "_"),
            "truefalsefalse");
  EXPECT_EQ(call("FSB.sup"), "134217726");
  EXPECT_EQ(call("FSB.valueToString", "Value"), show(R"("{1#3}#3")"));
  EXPECT_EQ(call("FSB.valueToString", "Set"), "suspended");
  EXPECT_EQ(call("FSB.valueToString", "7"),
            "error(kernel(type 'FSB.valueToString' [7 _] 'FSetValue' 1 nil))");
}

TEST_F(FsVariableTest, TellsAndUnifies) {
  // A second tell narrows the first: with 2 required and 4 excluded, nil..1#5 becomes {2}..{1#3 5}
  // with 1 to 4 elements. A clone takes the constraint of its moment, so binding S later leaves T
  // open. An unbound part of a description, or an unbound source of a clone, makes the call block.
  expectStories({
      {"set([1 2] 1#3 S) cardRange(2 2 S) ? S", "{1 2}#2 entailed"},
      // The monitor learns that the set is determined, and ends its stream.
      {"set([1 2] 1#3 S) monitorIn(S L) cardRange(2 2 S) ? L", "[1 2] entailed"},
      {"set(nil 1#5 S) set(2 compl(4) S) ? S", "_{{2}..{1#3 5}}#{1#4} entailed"},
      {"set(1 1#2 S) set(2 [1 2 9] T) eq(S T) ? S T", "{1 2}#2 {1 2}#2 entailed"},
      {"set(1 1#5 S) cardRange(2 3 S) clone(S T) eq(S {1 2}) ? T", "_{{1}..{1#5}}#{2#3} entailed"},
      {"clone({4} T) setValue([4] T) cardRange(0 3 T) ? T", "{4}#1 entailed"},
      {"cardRange(L 1 S) set(nil 1#2 S) eq(L 1) ? S", "_{{}..{1 2}}#1 entailed"},
      {"set(1 1#2 S) set(nil 2#3 T) eq(S T)", "failed"},
      {"set(nil 1#3 S) cardRange(1 1 S) eq(S {1 2})", "failed"},
      {"set(nil 1#3 S) eq(S 1)", "failed"},
      {"dom(1#3 X) set(nil 1#3 X)", "failed"},
      {"set(nil 1#3 {4})", "failed"},
      {"eq({1 100} {1 101})", "failed"},
      {"cardRange(2 1 S)", "failed"},
      {"cardRange(3 4 {1 2})", "failed"},
      {"setValue([1 X] S)", "blocks"},
      {"set(nil 1#X S)", "blocks"},
      {"clone(S T)", "blocks"},
  });
}

TEST_F(FsVariableTest, TypeErrorsNameTheArgument) {
  const std::string syntax =
      ": The syntax of a description of a finite set of integers is:\n"
      "   set_descr   ::= simpl_descr | compl(simpl_descr)\n"
      "   simpl_descr ::= range_descr | nil | [range_descr+]\n"
      "   range_descr ::= integer | integer#integer\n"
      "   integer     ::= {0,...,134 217 726}";
  // An ill-formed description is an error, and so is a lower bound outside the upper one, [1 2]
  // with [1]. Well-formed arguments that contradict the set merely fail, as in the stories of the
  // test before.
  expectStories({
      {"setValue([~1] S)", "description of a finite set of integers at 1" + syntax},
      {"set(nil sup S)", "description of a finite set of integers at 2" + syntax},
      {"set([1 2] [1] S)", "finite set of integers constraint at 3: Invalid set description"},
      {"clone(a T)", "finite set of integers constraint at 1"},
      {"cardRange(0 a S)", "integer in [~134 217 727,...,134 217 727] at 2"},
      {"cardRange(0 1 7)", "finite set of integers constraint at 3"},
      {"dom(1#5 X) getCard(X C)", "finite set of integers constraint at 1"},
  });
}

TEST_F(FsVariableTest, AValueSurvivesAPickleAndACollection) {
  // Covers the empty set, a value on both sides of a word border, and the complement of a small
  // set. The list is a root because it is used again after collect().
  const Root sets =
      qx_makeList({makeFSetValueTerm(term("nil")), makeFSetValueTerm(term("[0 63#64 100 5000]")),
                   makeFSetValueTerm(term("compl([3 70])"))});
  QX_Datum datum{};
  ASSERT_EQ(QX_valueToDatum(sets, &datum), StatusProceed);
  ASSERT_EQ(QX_datumToValue(datum, term("Copy")), StatusProceed);
  std::free(datum.data);
  collect();
  EXPECT_EQ(show("Copy"), "[{}#0 {0 63 64 100 5000}#5 {0#2 4#69 71#134217726}#134217725]");
  postEqual(sets, term("Copy"));
}

}  // namespace
