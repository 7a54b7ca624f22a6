/*
 * Tests the propagator framework from several sides. Small scripted propagators are posted and
 * compared with brute force over all assignments, used in a search, and counted, profiled and
 * printed. Other tests cover what builtins do with their arguments before they impose a
 * propagator: accept them, wait for them or raise an error. Many tests post first and then call
 * runUntilIdle, since woken propagators and suspended builtins do their work only there.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "gc/collector.h"
#include "gc/side_tables.h"
#include "machine/unify.h"
#include "tests/emulator/constraints/test_propagators.h"
#include "tests/support/constraints/oracle.h"
#include "tests/support/constraints/search.h"
#include "tests/support/machine/machine_test.h"

namespace {

using PropagatorTest = MachineTest;
using namespace shape;

const auto n = qx_makeSmallInt;

// The builtins under test take a single argument, a list of the terms, so the arguments are packed
// into one. The builtin is captured by value because the returned function outlives this call.
OracleOptions postedBy(BuiltinFunction builtin) {
  return {
      .post = [builtin](const std::vector<TermWord>& arguments) { post(builtin, {qx_makeList(arguments)}); }};
}

// [X Y B]: B says whether X =< Y.
PropagateResult reifiedLessEq(const TermArray& terms) {
  // The views of X and Y are encapsulated because the trim below is only a trial. If it reached
  // the real X while B is open, solutions with X > Y would be lost.
  FdVarView x(terms[0], ViewMode::Encapsulated), y(terms[1], ViewMode::Encapsulated), b(terms[2]);
  if (b->isSingletonValue(1)) {
    leaveAll(x, y, b);
    return replaceBy(new Scripted(qx_makeList({terms[0], terms[1]}), lessEq));
  }
  const bool isTrue = x->max() <= y->min();
  // Decides B from the bounds. X in 0#2 and Y in 3#5 give 1, since 2 =< 3; X in 4#5 and Y in 0#2
  // give 0, since nothing in X is at most 2. It fails if B has already lost that value. With
  // overlapping bounds it sleeps, even when B is 0.
  if (isTrue || !x->keepAtMost(y->max())) return b->keepOnly(isTrue) ? leaveEntailed(x, y, b) : PropFailed;
  leaveAll(x, y, b);
  return PropSleep;
}

// [X Y B]: X =< Y if B is 0, else X = Y.
PropagateResult lessEqOrEqual(const TermArray& terms) {
  if (!qx_isDetermined(terms[2])) return PropSleep;
  if (qx_deref(terms[2]) == n(1)) return replaceByEquality(terms[0], terms[1]);
  // The variables that the new propagator is to wait on are registered before it is spawned. This
  // propagator is then done and leaves the rest to the spawned one.
  for (const int index : {0, 1}) addSpawnVar(FdEvent::Bounds, terms[index]);
  spawn(new Scripted(qx_makeList({terms[0], terms[1]}), lessEq));
  return PropEntailed;
}

// [X Y]: X < Y, by one value in each run.
PropagateResult slowLess(const TermArray& terms) {
  // Removes a single bound and asks to be run again until both bounds agree. With X and Y in 0#5,
  // the first run takes 5 from X, the second takes 0 from Y, and the third finds 4 < 5 and 0 < 1
  // and leaves. A removal that empties a domain fails.
  FdVarView x(terms[0]), y(terms[1]);
  if (x->max() < y->max() && x->min() < y->min()) return leaveAll(x, y);
  if (!(x->max() >= y->max() ? x->remove(x->max()) : y->remove(y->min()))) return PropFailed;
  leaveAll(x, y);
  return PropScheduled;
}

TEST_F(PropagatorTest, AgreesWithBruteForce) {
  // The values of large lie on both sides of 1023 and 1024 and leave wide gaps, so its domain is
  // no plain interval.
  const Shape x = var(0, 5), large = var({0, 1, 1023, 1024, 5000});
  // The condition of a row is the truth that the posted propagator is held to. Rows without a post
  // function carry the name of a builtin as their label.
  checkAgainstBruteForce({
      {"lessEq", {large, large}, QX_WHERE(v[0] <= v[1]), postedBy(BIlessEq)},
      {"notEqual", {x, x, integer(0, 2)}, QX_WHERE(v[0] != v[1] + v[2]), postedBy(BInotEqual)},
      {"reified",
       {x, x, boolean()},
       QX_WHERE(v[2] == (v[0] <= v[1])),
       postedBy(BIscripted<reifiedLessEq, expect::intVarBounds>)},
      {"spawning",
       {x, x, boolean()},
       QX_WHERE(v[2] ? v[0] == v[1] : v[0] <= v[1]),
       postedBy(BIscripted<lessEqOrEqual, expect::intVarDet>)},
      {"rescheduled", {x, x}, QX_WHERE(v[0] < v[1]), postedBy(BIscripted<slowLess, expect::intVarBounds>)},
      {"non-monotonic",
       {x, x},
       QX_WHERE(v[0] <= v[1]),
       postedBy(BIscripted<lessEq, expect::intVarBounds, NonMonotonicScripted>)},
      {"FSB.cardRange",
       {integer(0, 2), integer(2, 3), setVar()},
       QX_WHERE(v[0] <= std::ssize(v[2].set) && std::ssize(v[2].set) <= v[1])},
      {"FDB.tellConstraint",
       {description(0, 5), x},
       QX_WHERE(v[0].set.contains(v[1])),
       {.isDomainConsistent = true}},
  });
}

// Checks the checker with wrong conditions. Against X < Y, the propagator for X =< Y lets equal
// values such as 2 and 2 through; against a condition that holds for everything, it loses pairs
// such as 3 and 1.
TEST_F(PropagatorTest, TheOracleNoticesLostAndFalseSolutions) {
  const Shape x = var(0, 3);
  EXPECT_NONFATAL_FAILURE(checkAgainstBruteForce({{"", {x, x}, QX_WHERE(v[0] < v[1]), postedBy(BIlessEq)}}),
                          "accepted");
  EXPECT_NONFATAL_FAILURE(checkAgainstBruteForce({{"", {x, x}, QX_WHERE(true), postedBy(BIlessEq)}}), "lost");
}

TEST_F(PropagatorTest, SearchFindsAllEightQueens) {
  const auto script = [] {
    const std::vector<TermWord> queens = newFdVars(8, 1, 8);
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) {
        // BInotEqual on [X Y C] means X \= Y + C. With C = 0 one order of the pair is enough to
        // keep the values apart. A diagonal needs both orders: for queens 0 and 2, neither may be
        // the other plus 2.
        if (i < j) post(BInotEqual, {qx_makeList({queens[i], queens[j], n(0)})});
        if (i != j) post(BInotEqual, {qx_makeList({queens[i], queens[j], n(std::abs(i - j))})});
      }
    }
    return qx_makeList(queens);
  };
  EXPECT_EQ(solve(script, {.collectsAtEveryNode = true}).size(), 92U);
  const std::vector<Value> first = solve(script, {.order = SearchOptions::Naive, .limit = 1});
  EXPECT_EQ(testing::PrintToString(first), "{ [1 5 8 6 3 7 2 4] }");
}

TEST_F(PropagatorTest, ImposingCountsRunsAndAttachesOnlyWhatSleeps) {
  // The counters are global and other tests add to them, so only differences from this copy are
  // compared.
  const Statistics before = statistics;
  const Root x = newFdVar(0, 5), y = newFdVar(3, 9);
  const auto suspensions = [&] { return qx_varSuspCount(qx_varObject(qx_deref(x))); };
  // X is at most 5, so X =< 7 already holds and nothing is left to wait on X. X =< Y is still
  // open, since Y may be 3, and has to stay attached.
  post(BIlessEq, {qx_makeList({x, n(7)})});
  EXPECT_EQ(suspensions(), 0);
  post(BIlessEq, {qx_makeList({x, y})});
  EXPECT_EQ(suspensions(), 1);
  EXPECT_EQ(statistics.fdVariables - before.fdVariables, 2);
  EXPECT_EQ(statistics.propagatorsCreated - before.propagatorsCreated, 2);
  EXPECT_EQ(statistics.propagatorsInvoked - before.propagatorsInvoked, 4);

  // A non-monotonic propagator is not run while it is being imposed: X keeps its domain until the
  // queue is worked off.
  post(BIscripted<lessEq, expect::intVarBounds, NonMonotonicScripted>, {qx_makeList({x, n(2)})});
  EXPECT_EQ(textOf(x), "_{0#5}");
  runUntilIdle();
  EXPECT_EQ(textOf(x), "_{0#2}");
}

TEST_F(PropagatorTest, AProfileCountsRunsAndTheirHeap) {
  // The profile is shared by all propagators of the test classes, so it is cleared first. The
  // count must then be exactly the 1000 bytes that the one run allocates, without the propagator
  // object itself.
  testProfile.calls = testProfile.heapBytes = 0;
  machine.profiling = true;
  const auto allocate = [](const TermArray&) { return heapNewArray<char>(1000) ? PropEntailed : PropFailed; };
  ArgExpectation().impose(new Scripted(atoms::nil, allocate));
  EXPECT_EQ(testProfile.calls, 1U);
  EXPECT_EQ(testProfile.heapBytes, 1000U);
}

TEST_F(PropagatorTest, ScratchMemoryGrowsToWhatARunNeedsAndOutlivesAReplacement) {
  // Static, so that body can reach it without a capture.
  static std::vector<const int*> starts;
  const auto body = [](const TermArray&) {
    const std::span<int> small = scratchArray(2, 7), large = scratchArray(1'000'000, 8);
    starts.push_back(small.data());
    replaceBy(
        new Scripted(atoms::nil, [](const TermArray&) { return PropagateResult(scratchArray(2, 1)[0]); }));
    // The arrays are read only after replaceBy, whose propagator asks for scratch memory too;
    // their contents must still be there.
    return small[1] == 7 && large.back() == 8 ? PropEntailed : PropFailed;
  };
  for (int run = 0; run < 3; ++run)
    EXPECT_EQ(ArgExpectation().impose(new Scripted(atoms::nil, body)), StatusProceed);
  // The first run may have to enlarge the memory. Later runs with the same needs must get the same
  // block again.
  EXPECT_EQ(starts[1], starts[2]);
}

TEST_F(PropagatorTest, AFailedPropagatorIsKeptWithItsLocationOnRequest) {
  define("LessEq", BuiltinConst::make("lessEq", 1, 0, BIlessEq, true)->term());
  define("X", newFdVar(5, 9));
  // Both passes use the same X, and the second leaves its failed propagator on the bounds list, so
  // the pass that expects an empty list comes first.
  for (const bool keeps : {false, true}) {
    machine.propLocation = keeps;
    run("allocateL1; debugEntry 'lib/fd/queens.qx' 7 3 'call/c'; putConstant [X 2] x0; putConstant LessEq "
        "x1; call x1 1");
    EXPECT_EQ(raised(), "failure");
    const SuspensionList* list =
        static_cast<FdVariable*>(qx_varObject(qx_deref(term("X"))))->lists[FdVariable::BoundsList];
    ASSERT_EQ(list != nullptr, keeps);
    if (!keeps) continue;
    EXPECT_TRUE(list->entry.propagator()->has(PropagatorFlag::FailedAndKept));
    EXPECT_EQ(show(qx_procInfoTableLookup(list->entry.propagator())),
              "propLocation(column:3 file:'queens.qx' line:7 path:'lib/fd')");
  }
}

// Tolerates one free argument, which then becomes a finite domain variable. With two free ones,
// ready(1) is false and the status makes the caller wait. The names in "first,second" serve the
// error messages.
BuiltinStatus BItolerantLessEq(TermWord* x, const int* locations) {
  PropagatorCall call(BItolerantLessEq, x, locations, 2, "first,second");
  if (!call.tolerate(0, expect::intVarBounds).tolerate(1, expect::intVarBounds).ready(1))
    return call.status();
  return call.impose(new Scripted(qx_makeList({call[0], call[1]}), lessEq));
}

TEST_F(PropagatorTest, OneFreeArgumentIsDeclaredAndTwoAreWaitedFor) {
  const Root x = qx_makeVariable(), y = qx_makeVariable(), z = qx_makeVariable();
  TermWord future = 0;
  callBuiltin("Value.future", {z}, &future);
  post(BItolerantLessEq, {x, y});
  post(BItolerantLessEq, {future, y});
  post("FDB.tellConstraint", {describe({3, 8}), y});
  // Y has its domain by now, but the suspended builtin has not resumed, so X is still a plain
  // variable with a waiter. Once it runs, X becomes 0#8, bounded by the largest value of Y.
  EXPECT_EQ(textOf(x), "_<simple>");
  runUntilIdle();
  EXPECT_EQ(textOf(qx_makeList({x, y})), "[_{0#8} _{3 8}]");
  postEqual(y, n(3));
  runUntilIdle();
  EXPECT_EQ(textOf(x), "_{0#3}");

  TermWord arguments[] = {qx_makeVariable(), atoms::nil};
  EXPECT_EQ(BItolerantLessEq(arguments, nullptr), StatusRaiseFillIn);
  EXPECT_EQ(textOf(machine.exception.value), "error(kernel(type unit unit second 2 nil) debug:unit)");
}

// Checks the term as usual, but with collecting off, so the propagator is not attached to the
// variable.
ExpectResult uncollected(ArgExpectation& checker, TermWord term) {
  checker.collectOff();
  return checker.expectIntVarEvent(term, FdEvent::Any);
}

// The builtin still waits for Y to get a domain, and its one run cuts X to 0#6. Binding Y to 4
// then changes nothing, because the propagator was attached to neither variable.
TEST_F(PropagatorTest, ABuiltinAlsoWaitsForWhatIsNotToCarryItsPropagator) {
  const Root x = newFdVar(0, 9), y = qx_makeVariable();
  post(BIscripted<lessEq, uncollected>, {qx_makeList({x, y})});
  post("FDB.tellConstraint", {describe({4, 6}), y});
  runUntilIdle();
  postEqual(y, n(4));
  runUntilIdle();
  EXPECT_EQ(textOf(x), "_{0#6}");
}

TEST_F(PropagatorTest, ChecksCountWhatTheyAccept) {
  // A pair tells how many parts were accepted out of how many were looked at. For t(1 _ 3) that is
  // 3 of 4: the tuple itself and two fields pass, and the free field does not.
  constexpr ExpectResult Ok = ExpectAccepted, Waits{0, 1}, Blocked{-2, 0}, Bad = ExpectTypeError;
  define("Fd", newFdVar(5, 9));
  define("Digit", newFdVar(0, 9));
  call("Value.future", "_");
  define("Future", term("Out"));
  // A list that is its own tail. The checks must reject it instead of following it forever.
  bind("Cyclic", "1|Cyclic");

  const struct {
    expect::Check check;
    std::vector<std::pair<const char*, ExpectResult>> cases;
  } rows[] = {
      {expect::intVarAny,
       {{"134217726", Ok}, {"134217727", Bad}, {"~1", Bad}, {"Fd", Ok}, {"_", Waits}, {"Future", Blocked}}},
      {expect::boolVar, {{"1", Ok}, {"2", Bad}, {"Fd", Bad}, {"Digit", Ok}, {"_", Waits}}},
      {expect::integer, {{"~1", Ok}, {"Fd", Waits}, {"a", Bad}}},
      {expect::by<&ArgExpectation::expectFloat>, {{"1.0", Ok}, {"1", Bad}}},
      {expect::literal, {{"unit", Ok}, {"f(a)", Bad}}},
      {[](ArgExpectation& checker, TermWord term) {
         return checker.expectLiteralOutOf(term, {{atoms::nil}});
       },
       {{"nil", Ok}, {"a", Bad}, {"_", Waits}}},
      {expect::recordVar, {{"[a]", Ok}, {"a", Ok}, {"Fd", Waits}, {"1", Bad}}},
      {expect::freeVar, {{"_", Ok}, {"Fd", Bad}, {"Future", Blocked}, {"a", Bad}}},
      {expect::domDescr, {{"5", Ok}, {"nil", Ok}, {"f(1 9)", Ok}, {"compl([1 3#5])", Ok}}},
      {expect::domDescr,
       {{"sup", Bad}, {"[[1]]", Bad}, {"1#2#3", Bad}, {"compl(compl(1))", Bad}, {"Cyclic", Bad}}},
      {expect::domDescr, {{"1|_", Waits}, {"[1#Fd]", Waits}, {"compl(Future)", Blocked}}},
      {expect::stream,
       {{"nil", Ok}, {"_", Ok}, {"a|b|_", {2, 2}}, {"a|Future", Blocked}, {"a", Bad}, {"Cyclic", Bad}}},
      {expect::vectorOf<expect::intVarAny>,
       {{"a", Ok}, {"t(1 _ 3)", {3, 4}}, {"r(a:1)", {2, 2}}, {"[1 2]", {2, 2}}}},
      {expect::vectorOf<expect::intVarAny>, {{"1|2|_", {2, 3}}, {"[Future]", {0, 1}}, {"1|Future", Blocked}}},
      {expect::vectorOf<expect::intVarAny>, {{"[_ a]", Bad}, {"1|a", Bad}, {"Cyclic", Bad}}},
      {expect::by<&ArgExpectation::expectProperRecordOf, expect::integer>,
       {{"r(a:1)", {2, 2}}, {"a", Ok}, {"t(1)", Bad}, {"[1]", Bad}}},
      {expect::by<&ArgExpectation::expectTupleOf, expect::integer>,
       {{"t(1)", {2, 2}}, {"r(a:1)", Bad}, {"[1]", Bad}}},
      {expect::by<&ArgExpectation::expectListOf, expect::integer>,
       {{"[1 2]", {2, 2}}, {"nil", Bad}, {"t(1)", Bad}}},
      {[](ArgExpectation& checker, TermWord term) {
         return checker.expectProperRecordWith(term, {{atoms::max}});
       },
       {{"r(max:1 min:0)", {2, 2}}, {"r", Bad}, {"r(min:0)", Bad}}},
  };
  for (const auto& row : rows) {
    for (const auto& [text, expected] : row.cases) {
      // Each case gets a fresh checker, so nothing gathered from one term counts for the next.
      ArgExpectation checker;
      EXPECT_TRUE(row.check(checker, term(text)) == expected) << "row " << &row - rows << ": " << text;
    }
  }
  // Accepting a variable as boolean also narrows it: the row for boolVar cut Digit from 0#9 to
  // 0#1. Fd has neither 0 nor 1 and was rejected there.
  EXPECT_EQ(show("Digit"), "_{0#1}");
}

// Bounds each element of a stream by X, and writes it to another stream.
class Relay : public PropagatorOf<Relay, testProfile> {
 public:
  Relay(TermWord x, TermWord in, TermWord out) : x_(x), out_(out), in_(in) {}

  // All terms held between runs have to be listed here, since a collection may move what they
  // refer to.
  void updateHeapRefs(bool) override { collectFields(x_, out_, in_); }
  TermWord getParameters() const override { return makeParameters(x_, in_.tail()); }

  PropagateResult propagate() override {
    in_.setFlags();
    // Takes in all elements that have arrived since the last run; get gives 0 when there are no
    // more. After put, out_ is the new open end of the output. An element that is a variable is
    // also suspended on and becomes the X to be bounded.
    while (const TermWord element = in_.get()) {
      if (!(out_ = in_.put(out_, element))) return PropFailed;
      if (suspendOnVar(element)) x_ = element;
    }
    if (FdVarView x(x_); !x->keepAtMost(x->min() + 1) || !leaveAll(x)) return PropFailed;
    // Sleeps while the stream may still grow. Otherwise the way it ended decides: a proper end is
    // entailed, anything else fails.
    return in_.leave() ? PropSleep : in_.isValid() ? PropEntailed : PropFailed;
  }

 private:
  TermWord x_, out_;
  StreamView in_;
};

// The variable outer reaches the stream only after the propagator was imposed and a collection has
// run. Inside the space it is cut to its minimum and one more, 2 and 3, while outside it stays
// 2#9. Of the three ends, only nil closes the stream properly; 5 and the cyclic list must make the
// space fail.
TEST_F(PropagatorTest, AStreamBringsNewVariablesEvenOuterOnes) {
  bind("Cyclic", "1|Cyclic");
  for (const std::string end : {"nil", "5", "Cyclic"}) {
    const Root outer = newFdVar(2, 9);
    TestSpace space([] {
      const TermWord in = qx_makeVariable(), out = qx_makeVariable(), tail = qx_makeVariable();
      postEqual(in, qx_makeList({n(1), n(2)}, tail));
      ArgExpectation checker;
      checker.expectStream(in);
      checker.impose(new Relay(n(0), in, out));
      return qx_makeList({out, tail, qx_makeVariable()});
    });
    qx_garbageCollect();
    space.run(
        [&](TermWord root) { postEqual(elementsOf(root)[1], qx_makePair(outer, elementsOf(root)[2])); });
    space.run([](TermWord root) { EXPECT_EQ(textOf(elementsOf(root)[0]), "1|2|_{2 3}|_"); });
    EXPECT_EQ(textOf(outer), "_{2#9}");
    EXPECT_EQ(space.run([&](TermWord root) { postEqual(elementsOf(root)[2], term(end)); }), end == "nil");
  }
}

TEST_F(PropagatorTest, VectorsAreReadInOrderAndRepeatedVariablesFound) {
  const TermWord x = newFdVar(1, 5), y = qx_makeVariable(), a = qx_atomFromString("a");
  const std::vector<TermWord> terms = {x, n(3), y, x, a, qx_makeFloat(1), y};
  // A variable gets the index where it first occurs, so the second x gives 0 and the second y
  // gives 2; other terms give -1. The variables must print as before afterwards.
  EXPECT_TRUE(std::ranges::equal(findEqualVars(terms), std::array{0, -1, 2, 0, -1, -1, 2}));
  EXPECT_TRUE(std::ranges::equal(intValueVector(terms), std::array{-1, 3, -1, -1, -1, -1, -1}));
  EXPECT_EQ(textOf(qx_makeList({x, y})), "[_{1#5} _]");

  const TermWord record = qx_makeRecord(a, {{atoms::nil, n(3)}, {a, n(2)}, {n(7), n(1)}});
  // The fields come in the order of the features, the integer 7 before the atoms a and nil, and
  // not as written. The second argument adds one element at the end, here 0.
  EXPECT_TRUE(std::ranges::equal(makeIntArray(record, 1), std::array{1, 2, 3, 0}));
  for (const auto& [vector, size] : {std::pair{a, 0}, {record, 3}, {qx_makePair(a, y), -1}, {n(7), -1}}) {
    EXPECT_EQ(vectorSize(vector), size);
  }
}

TEST_F(PropagatorTest, PrintsItsNameAndParameters) {
  const TermWord x = newFdVar(1, 5), f = qx_atomFromString("f");
  qx_setVarPrintName(x, "X");
  const TermWord parameters =
      qx_makeList({x, n(-3), qx_makeList({newFdVar(0, 1), qx_makeVariable(), f}), qx_makeTuple(f, {x, x}),
                   qx_makeFloat(1.5), qx_intFromLong(1L << 40)});
  EXPECT_EQ(propagatorToString(new Scripted(parameters, lessEq)),
            "{test X{1#5} -3 [_{0#1} _ f] f/2 1.5 1099511627776}");
  // Asking for an order number uses one up, so the propagator created next gets the number after
  // it.
  const std::string order = std::to_string(nextOrderNumber() + 1);
  EXPECT_EQ(propagatorToString(new NonMonotonicScripted(qx_makeList({x}), lessEq)), order + "#{test X{1#5}}");

  // The first parameter is a pair whose tail is no list. Printing stops there with the text so far
  // and reports the term on the error stream, which is why that stream is captured around the
  // call.
  testing::internal::CaptureStderr();
  EXPECT_EQ(propagatorToString(new Scripted(qx_makeList({qx_makePair(x, x), x}), lessEq)), "{test [X{1#5}");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unexpected term found in argument list"),
            std::string::npos);
}

}  // namespace
