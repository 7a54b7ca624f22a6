/*
 * Tests disjunctions of finite domain constraints, in which clauses work on copies of the shared
 * variables until one is chosen. The set-up builtin makes a control for each clause and the
 * copies; constraints are then posted on the copies together with their clause's control, and
 * FDB.constrDisj ties controls, shared variables and copies together. A control of 0 means that
 * its clause is dropped and 1 that it is the one that stands. In between, its upper bound falls as
 * constraints of the clause are fulfilled. The tests compare solutions with brute force, trace the
 * controls by hand and check that nothing is left behind.
 */
#include <gtest/gtest.h>

#include "constraints/cd_wrapper.h"
#include "tests/emulator/constraints/test_propagators.h"
#include "tests/support/constraints/oracle.h"
#include "tests/support/constraints/search.h"
#include "tests/support/machine/machine_test.h"

namespace {

const auto n = qx_makeSmallInt;

// [X Y C]: X + C =< Y
PropagateResult precedes(const TermArray& terms) {
  // C must be a determined integer that is not negative; the check for one variable on both sides
  // relies on that.
  const int gap = qx_smallIntValue(qx_deref(terms[2]));
  // X + C =< X holds for C = 0 and for no larger C.
  if (isUnifyFlagged() && isSameVariable(terms[0], terms[1])) return gap == 0 ? PropEntailed : PropFailed;
  // Hands over to a plain propagator on the same terms, so that a wrapped propagator which
  // replaces itself is covered too.
  if (qx_isDetermined(terms[0]) && gap == 0) return replaceBy(new Scripted(qx_makeList(terms), lessEq));
  FdVarView x(terms[0]), y(terms[1]);
  // With both in 0..4 and a gap of 3, X keeps 0..1 and Y keeps 3..4. It is not yet entailed, as 1
  // + 3 exceeds 3.
  if (!x->keepAtMost(y->max() - gap) || !y->keepAtLeast(x->min() + gap)) return PropFailed;
  return x->max() + gap <= y->min() ? leaveEntailed(x, y) : leaveAll(x, y);
}

PropagateResult equal(const TermArray& terms) { return replaceByEquality(terms[0], terms[1]); }

// Terms Control
template <Scripted::Body body>
BuiltinStatus BIwrapped(TermWord* x, const int* locations) {
  PropagatorCall call(BIwrapped<body>, x, locations, 2, "");
  call.require(0, expect::vectorOf<expect::intVarBounds>).require(1, expect::intVarBounds);
  // Only the wrapper is imposed. It holds the propagator and the control, so that a failure of the
  // body can drop the clause instead of failing the space.
  return call.ready() ? call.impose(new CdWrapper(new Scripted(call[0], body), call[1])) : call.status();
}

// Posts a disjunction as the compiler would. A clause is a list of constraints [Kind I J Argument], where I
// and J are positions among the variables.
void postDisjunction(const std::vector<TermWord>& arguments) {
  const std::vector<TermWord> shared = elementsOf(arguments[0]);
  const std::vector<TermWord> clauses = elementsOf(arguments[1]);
  std::vector<TermWord> counts, controls, rows;
  for (const TermWord clause : clauses) {
    // Places that no constraint of the clause mentions stay unit and get no copy.
    std::vector<TermWord> row(shared.size(), names::unit);
    for (const TermWord constraint : elementsOf(clause)) {
      // A place named twice just gets a newer variable. That is harmless because the row is read
      // only after this loop, when its tuple is made.
      for (const int place : {1, 2}) row[qx_smallIntValue(elementsOf(constraint)[place])] = qx_makeVariable();
    }
    // The count is the number of constraints, as each of them reports to the control once.
    counts.push_back(n(vectorSize(clause)));
    controls.push_back(qx_makeVariable());
    rows.push_back(qx_makeTuple(atoms::hash, row));
  }
  const auto tuple = [](const std::vector<TermWord>& fields) { return qx_makeTuple(atoms::hash, fields); };
  // Has to come before the constraints, which need the domains of the copies and controls.
  post("FDB.constrDisjSetUp", {tuple(counts), tuple(controls), tuple(shared), tuple(rows)});
  for (size_t clause = 0; clause < clauses.size(); ++clause) {
    for (const TermWord constraint : elementsOf(clauses[clause])) {
      const std::vector<TermWord> parts = elementsOf(constraint);
      const auto copy = [&](int place) { return RecordView(rows[clause])[qx_smallIntValue(parts[place])]; };
      const std::string kind = textOf(parts[0]);
      if (kind == "within") {
        // Restricts the copy to 1..Argument. J plays no part in this kind, though it still has to
        // be a valid position.
        post("FDB.tellConstraintCD", {qx_makeHashPair(n(1), parts[3]), copy(1), controls[clause]});
      } else {
        // Any kind other than these two, such as "differs", is taken as notEqual.
        post(kind == "precedes" ? BIwrapped<precedes>
             : kind == "equal"  ? BIwrapped<equal>
                                : BIwrapped<notEqual>,
             {qx_makeList({copy(1), copy(2), parts[3]}), controls[clause]});
      }
    }
  }
  post("FDB.constrDisj", {tuple(controls), tuple(shared), tuple(rows)});
}

// The meaning of a disjunction on plain numbers, against which the solutions are checked. It has
// to follow the kinds in postDisjunction, down to "differs" being X \= Y + C.
bool someClauseHolds(const Value& arguments) {
  const auto holds = [&](const Value& constraint) {
    const int64_t x = arguments[0][static_cast<int>(constraint[1].number)];
    const int64_t y = arguments[0][static_cast<int>(constraint[2].number)];
    const int64_t c = constraint[3];
    const std::string& kind = constraint[0].atom;
    return kind == "within"     ? x >= 1 && x <= c
           : kind == "precedes" ? x + c <= y
           : kind == "equal"    ? x == y
                                : x != y + c;
  };
  return std::ranges::any_of(arguments[1],
                             [&](const Value& clause) { return std::ranges::all_of(clause, holds); });
}

class DisjunctionTest : public MachineTest {
 protected:
  // X and Y in 0..9, and two clauses with these counts, the controls B1 and B2 and the copies X1 Y1 and X2
  // Y2.
  void setUp(const std::string& counts) {
    define("X", newFdVar(0, 9));
    define("Y", newFdVar(0, 9));
    ASSERT_EQ(call("FDB.constrDisjSetUp", counts + " B1#B2 X#Y (X1#Y1)#(X2#Y2)"), "ok");
  }
  std::string impose() { return call("FDB.constrDisj", "B1#B2 X#Y (X1#Y1)#(X2#Y2)"); }

  // The failure of a call, and what it has warned of.
  std::string warningOf(const char* builtin, const char* inputs) {
    testing::internal::CaptureStderr();
    const std::string result = call(builtin, inputs);
    const std::string warning = testing::internal::GetCapturedStderr();
    // A result that is no failure is returned itself, so type errors can be matched by the same
    // text search as warnings.
    return result.starts_with("failure") ? warning : result;
  }
};

TEST_F(DisjunctionTest, RandomDisjunctionsHaveTheirSolutions) {
  using namespace shape;
  // Entries that are repeated get more weight. The positions 0..2 fit the three variables and may
  // coincide, which brings up constraints of a variable with itself.
  const Shape variable = oneOf({var(0, 4), var(0, 4), boolean()});
  const Shape constraint = list({oneOf({"within", "precedes", "precedes", "equal", "differs"}), integer(0, 2),
                                 integer(0, 2), integer(0, 3)});
  checkAgainstBruteForce({{"disjunction",
                           {list({variable, variable, variable}), each(each(constraint, 1, 3), 1, 4)},
                           someClauseHolds,
                           {.rounds = 400, .post = postDisjunction}}});
}

TEST_F(DisjunctionTest, PrunesBeforeAClauseIsChosen) {
  const auto script = [this] {
    const TermWord tasks = qx_makeList(newFdVars(2, 0, 4));
    postDisjunction({tasks, term("[[[precedes 0 1 3]] [[precedes 1 0 3]]]")});
    return tasks;
  };
  // One clause allows X in 0..1 with Y in 3..4, the other the reverse, so 2 can go from both
  // before either is chosen.
  EXPECT_EQ(textOf(TestSpace(script).root()), "[_{0 1 3 4} _{0 1 3 4}]");
  machine.profiling = true;  // The wrappers have no profile.
  // The pairs are 0 3, 0 4 and 1 4, and the same three turned round.
  EXPECT_EQ(solve(script).size(), 6u);
  machine.profiling = false;
}

TEST_F(DisjunctionTest, LeavesNoPropagatorBehind) {
  for (const char* clauses :
       {"[[[precedes 0 1 3]] [[precedes 1 0 3]]]", "[[[precedes 0 1 0]] [[differs 0 1 0]]]"}) {
    TestSpace space([&] {
      const TermWord variables = qx_makeList(newFdVars(2, 0, 4));
      postDisjunction({variables, term(clauses)});
      return variables;
    });
    // With 0 and 4 the first disjunction keeps one clause, while both clauses of the second hold.
    // In either case the space can only be entailed if no propagator still sleeps in it.
    space.run([this](TermWord root) { postEqual(root, term("[0 4]")); });
    EXPECT_EQ(space.status(), "succeeded(entailed)") << clauses;
  }
}

TEST_F(DisjunctionTest, SetUpMakesControlsAndCopies) {
  define("V", qx_makeTuple(atoms::hash, {newFdVar(0, 1), n(5), newFdVar(1, 9), qx_makeVariable()}));
  define("B", term("_#unit"));
  define("Copies", term("(_#_#_#_)#(unused#3#_#unused)"));
  EXPECT_EQ(call("FDB.constrDisjSetUp", "1#0 B V Copies"), "ok");
  // A control starts as 0 to its count plus 2: counts 1 and 0 give 0#3 and 0#2. The unit in the
  // second place is replaced by such a variable.
  EXPECT_EQ(show("B"), "_{0#3}#_{0#2}");
  // Only variables among the copies are filled in, each with the domain of its shared variable,
  // and a free one gets the full range. The 3 stays although the shared value is 5.
  EXPECT_EQ(show("Copies"), "(_{0#1}#5#_{1#9}#_{0#134217726})#(unused#3#_{1#9}#unused)");
}

TEST_F(DisjunctionTest, TellsCountDownOrDropTheirClause) {
  setUp("2#1");
  EXPECT_EQ(call("FDB.tellConstraintCD", "3 X1 B1"), "ok");
  // The control began at 0#4 for a count of 2, and one fulfilled tell lowers its top to 3.
  EXPECT_EQ(show("X1#B1"), "3#_{0#3}");
  EXPECT_EQ(call("FDB.tellConstraintCD", "4 X1 B1"), "ok");
  EXPECT_EQ(call("FDB.tellConstraintCD", "4 Y1 B1"), "ok");
  // 4 contradicts X1 = 3 and drops the clause; the later tell to Y1 then has no effect.
  EXPECT_EQ(show("B1#Y1"), "0#_{0#9}");

  // The other clause is committed, so from now on its failure is real.
  EXPECT_EQ(impose(), "ok");
  EXPECT_EQ(call("FDB.tellConstraintCD", "2#5 X2 B2"), "ok");
  // With one clause left, its 2#5 passes from the copy X2 to X itself.
  EXPECT_EQ(show("B2#X"), "1#_{2#5}");
  EXPECT_TRUE(call("FDB.tellConstraintCD", "7 X2 B2").starts_with("failure"));
  EXPECT_TRUE(call("FDB.tellConstraintCD", "[N] X2 B2").starts_with("failure"));
}

// A description that would have to wait, or that is none, fails its clause, and the tell leaves nothing
// behind.
TEST_F(DisjunctionTest, ADescriptionThatIsNotThereFailsTheClause) {
  setUp("1#1");
  EXPECT_EQ(call("FDB.tellConstraintCD", "[N] X1 B1"), "ok");
  EXPECT_EQ(call("FDB.tellConstraintCD", "junk X2 B2"), "ok");
  EXPECT_EQ(show("B1#B2#X1#X2"), "0#0#_{0#9}#_{0#9}");
  EXPECT_EQ(raised(), "");
  bind("N", "1");
  // Binding N later must not revive the tell.
  EXPECT_EQ(show("X1#B1"), "_{0#9}#0");
}

TEST_F(DisjunctionTest, AClauseThatAddsNothingEndsIt) {
  setUp("1#1");
  call("FDB.tellConstraintCD", "1#2 X1 B1");
  call("FDB.tellConstraintCD", "[2 7] X2 B2");
  impose();
  // The union of 1#2 and {2 7}.
  EXPECT_EQ(show("X"), "_{1 2 7}");
  call("FDB.tellConstraint", "0#5 X");
  // X is now within the first clause's 1#2, so that clause says nothing new and is chosen,
  // although 2 would satisfy the second as well.
  EXPECT_EQ(show("X#B1#B2"), "_{1 2}#1#0");
}

// Its work ends once the shared variables are determined, whether or not a clause has said all it has to.
TEST_F(DisjunctionTest, EndsWhenTheSharedVariablesAreDetermined) {
  TestSpace space([this] {
    const TermWord shared = qx_makeTuple(atoms::hash, newFdVars(2, 0, 9));
    const TermWord controls = term("_#_");
    const TermWord copies = term("(_#_)#(_#_)");
    post("FDB.constrDisjSetUp", {term("1#1"), controls, shared, copies});
    post("FDB.constrDisj", {controls, shared, copies});
    return qx_makeTuple(atoms::hash, {shared, controls});
  });
  space.run([this](TermWord root) { postEqual(RecordView(root)[0], term("5#3")); });
  // No constraint was ever posted for the clauses, so both controls are still open when the work
  // ends.
  EXPECT_EQ(textOf(space.root()), "(5#3)#(_{0#3}#_{0#3})");
  EXPECT_EQ(space.status(), "succeeded(entailed)");
}

TEST_F(DisjunctionTest, AFailingPlainPropagatorDropsOnlyItsClause) {
  setUp("1#2");
  post(BIlessEq, {term("[X1 Y1]")});
  // 5 differs from 3 + 1, so this one holds and the failure comes from X1 =< Y1 alone, which knows
  // nothing of the control.
  post(BIwrapped<notEqual>, {term("[X1 Y1 1]"), term("B1")});
  impose();
  testing::internal::CaptureStdout();
  bind("X#Y", "5#3");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Propagator {test 5 3} failed\n"), std::string::npos);
  EXPECT_EQ(show("B1#B2"), "0#1");
}

// (X =< Y and (X = 1 or Y =< X with Y in 1..8)) or X = 5
TEST_F(DisjunctionTest, AClauseMayHoldADisjunction) {
  const auto script = [this] {
    const std::vector<TermWord> shared = newFdVars(2, 0, 9);
    const TermWord v = qx_makeTuple(atoms::hash, shared);
    const TermWord controls = term("_#_");
    const TermWord copies = term("(_#_)#(_#unused)");
    const RecordView first(RecordView{copies}[0]);
    post("FDB.constrDisjSetUp", {term("2#1"), controls, v, copies});
    post(BIwrapped<lessEq>, {first.term(), RecordView(controls)[0]});
    // The inner disjunction shares the outer clause's copies and makes controls of its own; the
    // outer control is not handed to it.
    postDisjunction({first.term(), term("[[[within 0 0 1]] [[precedes 1 0 0] [within 1 1 8]]]")});
    post("FDB.tellConstraintCD", {n(5), RecordView(RecordView(copies)[1])[0], RecordView(controls)[1]});
    post("FDB.constrDisj", {controls, v, copies});
    return v;
  };
  // X = 5 gives 10 pairs, X = 1 with Y in 1..9 gives 9, and X = Y in 1..8 adds 6 more, without 1
  // and 5. The order of search must not change the sum of 25.
  for (const unsigned seed : {1, 2, 3}) EXPECT_EQ(solve(script, {SearchOptions::Random, seed}).size(), 25u);
}

TEST_F(DisjunctionTest, HasNoLimitOnItsSize) {
  ListBuilder clauses;
  for (int position = 0; position < 60; ++position)
    clauses.add(qx_makeList({qx_makeList({term("within"), n(position), n(position), n(1)})}));
  define("Xs", qx_makeList(newFdVars(60, 0, 2)));
  postDisjunction({term("Xs"), clauses.finish()});
  for (int position = 0; position < 59; ++position) postEqual(elementsOf(term("Xs"))[position], n(0));
  runUntilIdle();
  EXPECT_EQ(elementsOf(term("Xs"))[59], n(1));
}

TEST_F(DisjunctionTest, WithoutSharedVariablesAClauseMustBeFulfilled) {
  call("FDB.constrDisjSetUp", "1#1 B1#B2 none none");
  EXPECT_TRUE(call("FDB.constrDisj", "B1#B2 none none").starts_with("failure"));
  // 3 lies in 1#5, which fulfils the second clause, and the same call now succeeds.
  call("FDB.tellConstraintCD", "1#5 3 B2");
  EXPECT_EQ(call("FDB.constrDisj", "B1#B2 none none"), "ok");
}

TEST_F(DisjunctionTest, RefusesMalformedArguments) {
  // Builtin, inputs and a part of the expected answer. A number after a type is the position of
  // the argument; the rows with plain text expect a warning, as for tuples whose sizes do not
  // match.
  const char* const rows[][3] = {
      {"FDB.constrDisjSetUp", "c(a) b(_) v(1) p(r(_))", "'tuple of small int' 1"},
      {"FDB.constrDisjSetUp", "c(1) b v(1) p(r(_))", "'tuple of finite domain' 2"},
      {"FDB.constrDisjSetUp", "c(1) b(_) 7 p(r(_))", "'tuple of tuple var' 3"},
      {"FDB.constrDisjSetUp", "c(1 1) b(_ _) v(1) p(r(_))", "'tuple of var' 4 [50 45 100 105 109"},
      {"FDB.constrDisjSetUp", "c(1) b(_ _) v(1) p(r(_))", "Tuples clauses and b differ in size."},
      {"FDB.constrDisjSetUp", "c(1) b(_) v(1) p(r(_ _))",
       "2-dim-array index incorrect in BIfdConstrDisjSetUp"},
      {"FDB.tellConstraintCD", "1 _ ~1", "Unexpected type in cd manager"},
      {"FDB.constrDisj", "b(a) v(1) p(r(1))", "Unexpected type in cd manager"},
      {"FDB.constrDisj", "b(2 2) v(1) p(r(1))", "Unexpected type in cd manager"},
      {"FDB.constrDisj", "b(2) v(1 2) p(r(1))", "Unexpected type in cd manager"},
      {"FDB.constrDisj", "b(2) v(a) p(r(1))", "'tuple of finite domain' 2"},
  };
  for (const auto& [builtin, inputs, expected] : rows) {
    const std::string answer = warningOf(builtin, inputs);
    EXPECT_NE(answer.find(expected), std::string::npos) << inputs << ": " << answer;
  }
}

}  // namespace
