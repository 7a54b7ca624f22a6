// The builtins that choose the variable to distribute on.
#include "terms/record.h"
#include "tests/support/constraints/set_story.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

using Selection = MachineTest;

TEST_F(Selection, ChoosesTheFirstOfTheBestAndDropsTheDetermined) {
  expectStories(
      {
          {"dom(0#9 X) dom([1 2] Y) dom(0#1 Z) eq(T t(X 3 Y Z)) selVarSize(T C) ? T C",
           "t(_{0#9} _{1 2} _{0#1}) _{1 2} entailed"},
          {"dom(0#5 A) dom(3#5 B) selVarMax(t(A B) C) ? C", "_{0#5} entailed"},
          {"dom(2#9 A) dom(0#1 B) selVarMin(t(A B) C) ? C", "_{0#1} entailed"},
          {"dom(0#9 A) dom(0#7 B) dom(5#9 C) selVarNaive(t(A B C) D) ? D", "_{0#9} entailed"},
          {"eq(T t(1 2 3)) selVarNaive(T C) ? T", "raised ~1"},
          {"eq(T t(1 X)) dom(0#3 X) selVarNaive(T C) ? T C", "t(_{0#3}) _{0#3} entailed"},
          {"dom(0#3 X) dom(0#3 Y) eq(T t(X Y)) selVarNaive(T C) eq(X 1) selVarNaive(T D) ? T D",
           "t(_{0#3}) _{0#3} entailed"},
          {"selVarNaive([X Y] C)", "STuple at 1"},
          {"selVarNaive(f(a:1) C)", "STuple at 1"},
          {"selVarSize(V C)", "blocks"},
      },
      "FDP FDB");
}

TEST_F(Selection, PrefersMoreSuspensionsThenTheSmallerDomain) {
  // A waits for one propagator, and B and C for two each.
  expectStories(
      {{"dom(0#9 A) dom(0#7 B) dom(0#8 C) lessEqOff(A B 5) lessEqOff(B C 5) lessEqOff(C B 5) "
        "selVarNbSusps(t(A B C) D) ? D",
        "_{0#7} stuck"},
       {"dom(0#9 A) dom(0#8 B) dom(0#7 C) lessEqOff(A B 5) lessEqOff(B C 5) selVarNbSusps(t(A B C) D) ? D",
        "_{0#8} stuck"}},
      "FDP FDB");
}

// Compiled code makes tuples whose fields are the variables' own cells. Those cells must stay where they
// are, since references point at them. A free variable counts as {0 1}.
TEST_F(Selection, LeavesFieldsThatAreCellsInPlace) {
  const TermWord tuple = qx_makeFreshRecord(qx_atomFromString("t"), ArityWord::tuple(3));
  const RecordView fields(tuple);
  post("FDB.tellConstraint", {qx_makeSmallInt(4), fields[0]});
  post("FDB.tellConstraint", {describe({5, 6, 7}), fields[2]});
  TermWord chosen = 0;
  ASSERT_EQ(callBuiltin("FDP.selVarSize", {tuple}, &chosen), StatusProceed);
  EXPECT_EQ(chosen, fields[1]);
  EXPECT_EQ(textOf(tuple), "t(4 _ _{5#7})");
}

}  // namespace
