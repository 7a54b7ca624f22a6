/*
 * Checks qx_unifyTerms and the futures that threads wait for. Random cyclic graphs are first
 * judged by a simple union-find model, and the real unification must then reach the same verdict
 * and the same classes. The model has to run first, because it only reads the graph while
 * qx_unifyTerms binds variables in it. The other tests use fixed terms: deep nesting, numbers, and
 * futures that are requested once or would become their own value.
 */
#include "machine/unify.h"

#include "machine/future.h"
#include "support/config.h"
#include "terms/list.h"
#include "tests/emulator/machine/term_graph.h"
#include "tests/support/machine/machine_test.h"

namespace {

using Unify = MachineTest;

// Union-find over the nodes of the two graphs, which it leaves unchanged.
class NaiveUnifier {
 public:
  // Merges the two classes before descending into the fields, so a cycle comes back to equal
  // representatives and ends. The swap gives the parent to a variable where there is one, so a
  // variable represents a class only while the class holds nothing else.
  bool unify(TermWord a, TermWord b) {
    a = find(a);
    b = find(b);
    if (a == b) return true;
    if (qx_isRef(b)) std::swap(a, b);
    parent_[a] = b;
    if (qx_isRef(a)) return true;
    if (qx_isLiteral(a) || qx_tagOf(a) != qx_tagOf(b)) return false;
    return unify(RecordView(a)[0], RecordView(b)[0]) && unify(RecordView(a)[1], RecordView(b)[1]);
  }

  TermWord find(TermWord term) {
    for (term = qx_follow(term); parent_.contains(term);) term = parent_[term];
    return term;
  }

 private:
  // A key is a former representative and its value a different one, so the chains that find
  // follows have no cycles.
  std::map<TermWord, TermWord> parent_;
};

TEST_F(Unify, ItAgreesWithANaiveUnifierOnCyclicTerms) {
  std::mt19937 random(7);
  int successes = 0;
  for (int round = 0; round < 20'000; ++round) {
    const auto nodes =
        makeRandomGraph(random, 2 + round % 9, {atoms::nil, qx_makeVariable(), qx_makeVariable()});
    // Nodes 0 to 2 are the leaves and at least two structures follow, so 3 and 4 are records in
    // every round.
    const TermWord a = nodes[3];
    const TermWord b = nodes[4];
    NaiveUnifier oracle;
    const bool unifiable = oracle.unify(a, b);
    // Taken before qx_unifyTerms runs, since find follows references that the unification would
    // change.
    std::vector<TermWord> classes;
    for (const TermWord node : nodes) classes.push_back(oracle.find(node));

    ASSERT_EQ(qx_unifyTerms(a, b), unifiable ? StatusProceed : StatusFail) << round;
    if (!unifiable) continue;
    ++successes;
    ASSERT_EQ(qx_testEquality(a, b), StatusProceed) << round;
    for (size_t i = 0; i < nodes.size(); ++i) {
      ASSERT_EQ(qx_isDetermined(nodes[i]), !qx_isRef(classes[i])) << round;
      // Identity is compared only for unbound classes, as equal records may stay separate words.
      for (size_t j = 0; j < i && qx_isRef(classes[i]); ++j) {
        ASSERT_EQ(qx_follow(nodes[i]) == qx_follow(nodes[j]), classes[i] == classes[j]) << round;
      }
    }
  }
  // Keeps the test from passing with hardly any unifiable pairs.
  EXPECT_GT(successes, 1000);
}

TEST_F(Unify, MillionDeepTermsNeedNoStack) {
  const auto nest = [](TermWord innermost) {
    for (int depth = 0; depth < 1'000'000; ++depth) innermost = qx_makePair(innermost, atoms::nil);
    return innermost;
  };
  EXPECT_EQ(qx_unifyTerms(nest(term("X")), nest(term("7"))), StatusProceed);
  EXPECT_EQ(show("X"), "7");
}

TEST_F(Unify, NumbersCompareByValueAndAFailureKeepsItsBindings) {
  define("NaN", qx_makeFloat(__builtin_nan("")));
  define("OtherNaN", qx_makeFloat(__builtin_nan("")));
  const std::tuple<const char*, const char*, BuiltinStatus> cases[] = {
      {"0.0", "~0.0", StatusProceed},
      {"1", "1.0", StatusFail},
      {"NaN", "NaN", StatusProceed},
      {"NaN", "OtherNaN", StatusFail},
      {"4294967296", "4294967296", StatusProceed},
      {"f(X a)", "f(1 b)", StatusFail}};
  // In the last case X meets 1 before a meets b, so X stays bound after the failure.
  for (const auto& [a, b, status] : cases) EXPECT_EQ(qx_unifyTerms(term(a), term(b)), status) << a;
  EXPECT_EQ(show("X"), "1");
}

TEST_F(Unify, AByNeedRequestRunsOnceForManyWaiters) {
  call("Cell.new", "0");
  define("Runs", term("Out"));
  define("Lazy", qx_makeFuture(machine.rootBoard, procedure(1, R"(
    putConstant Runs x1; callBI Cell.access x1 x2; inlinePlus1 x2 x2; callBI Cell.assign x1 x2
    getNumber 41 x0; return)")));
  // A quiet wait suspends without starting the procedure, which is why the future still shows as
  // byNeed.
  EXPECT_EQ(call("Value.waitQuiet", "Lazy"), "suspended");
  EXPECT_EQ(show("Lazy"), "_<future byNeed: <P/1 main>>");
  for (const char* result : {"A", "B", "C"}) {
    spawn(std::string("putConstant Lazy x0; inlinePlus1 x0 x0; putConstant ") + result + " x1; unify x0 x1");
  }
  runUntilIdle();
  EXPECT_EQ(show("A#B#C"), "42#42#42");
  EXPECT_EQ(call("Cell.access", "Runs"), "1");
}

TEST_F(Unify, AFutureThatWouldBeItsOwnValueStaysUnbound) {
  define("ByProcedure",
         qx_makeFuture(machine.rootBoard, procedure(1, "putConstant Self x1; unify x0 x1; return")));
  // The procedure unifies its result with Self, which is now the future itself.
  bind("Self", "ByProcedure");
  define("BySelection", qx_makeFuture(machine.rootBoard, term("Record#a")));
  bind("Record", "r(a:BySelection)");
  for (const char* future : {"ByProcedure", "BySelection"}) {
    EXPECT_EQ(call("Value.wait", future), "suspended");
    EXPECT_EQ(show(future), "_<future>");
  }
}

TEST_F(Unify, WaitingForAPlainVariableMayBeAnError) {
  config.useFutures = true;
  EXPECT_EQ(call("Value.wait", "X"), "error(kernel(block _<simple>))");
  define("F", qx_makeFuture(machine.rootBoard));
  EXPECT_EQ(call("Value.wait", "F"), "suspended");
}

}  // namespace
