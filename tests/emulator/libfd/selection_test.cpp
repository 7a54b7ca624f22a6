// The builtins that choose the variable to distribute on.
#include <string>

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

// The terms kept while a tuple is compacted lie on the stack up to a size, and on the heap beyond it.
TEST_F(Selection, CompactsTuplesOfAnyWidth) {
  for (const int width : {3, 64, 65, 200}) {
    std::string fields;
    for (int index = 0; index < width; ++index)
      fields += index == width / 2 ? " Y" : index == width - 1 ? " X" : " 7";
    EXPECT_EQ(playInSpace("dom(1#5 X) dom(2#4 Y) eq(T t(" + fields + ")) selVarSize(T C) ? T C", "FDP FDB"),
              "t(_{2#4} _{1#5}) _{2#4} entailed")
        << width;
  }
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

// Compiled code makes tuples whose fields are the variables' own cells, and references point at them.
class InPlace : public MachineTest {
 protected:
  // T = t(...): a field is an integer as it stands, or a variable in place, named A, B ... from the first.
  void make(std::initializer_list<const char*> fields) {
    const TermWord tuple = qx_makeFreshRecord(qx_atomFromString("t"), ArityWord::tuple(fields.size()));
    define("T", tuple);
    for (int index = 0; const char* field : fields) {
      const TermWord word = term(field);
      if (qx_isSmallInt(word)) qx_record(tuple)->fields()[index] = word;
      define(std::string(1, char('A' + index)), RecordView(tuple)[index]);
      ++index;
    }
  }
  // The chosen entry, and what T has become.
  std::string select(const char* builtin) {
    const std::string chosen = call(builtin, "T");
    return chosen + " " + show("T");
  }
};

TEST_F(InPlace, DropsDeterminedEntriesBeforeAVariableInPlace) {
  make({"1", "_"});
  EXPECT_EQ(select("FDP.selVarNaive"), "_ t(_)");
  bind("B", "3");
  EXPECT_EQ(show("T"), "t(3)");
}

// Where dropping an entry would overwrite the cell of a variable, the tuple stays as it is, and the choice
// passes over the determined entries. A collection may have moved the variables out of the fields, and then
// the entry goes: either way each variable keeps its own domain, in its own place.
TEST_F(InPlace, KeepsEachVariableItsOwnDomain) {
  make({"_", "1", "_", "_"});
  call("FDB.tellConstraint", "0#9 A");
  EXPECT_EQ(call("Value.wait", "C"), "suspended");  // Its cell now holds the variable that it waits for.
  call("FDB.tellConstraint", "[1 2] C");
  call("FDB.tellConstraint", "[5 6] D");
  const auto undetermined = [&](const char* builtin) {
    std::string shown = select(builtin);
    if (const size_t at = shown.find(" 1 _"); at != std::string::npos) shown.erase(at, 2);
    return shown;
  };
  EXPECT_EQ(undetermined("FDP.selVarSize"), "_{1 2} t(_{0#9} _{1 2} _{5 6})");
  EXPECT_EQ(show("A#C#D"), "_{0#9}#_{1 2}#_{5 6}");
  call("FDB.tellConstraint", "7#9 A");
  EXPECT_EQ(undetermined("FDP.selVarMin"), "_{1 2} t(_{7#9} _{1 2} _{5 6})");
  EXPECT_EQ(show("A#C#D"), "_{7#9}#_{1 2}#_{5 6}");
}

// Moving the two free variables up would make the first one the second.
TEST_F(InPlace, LeavesTheCellsOfFreeVariables) {
  make({"4", "_", "_"});
  call("FDB.tellConstraint", "5#7 C");
  EXPECT_EQ(select("FDP.selVarSize"), "_ t(4 _ _{5#7})");
  bind("B", "1");
  EXPECT_EQ(show("B#C"), "1#_{5#7}");
}

}  // namespace
