/*
 * Calls the builtins of the FDB module directly and compares their status and printed results. The
 * first tests read integers and variables, at once or later from a waiting thread; the others tell
 * domains to terms of many kinds and look at the errors raised. Most go through small helpers that
 * turn success, failure, waiting and errors into text, so that a table can hold the expected
 * outcomes. Since a tell narrows the variable it is given, terms are made anew wherever two
 * outcomes are compared.
 */
#include <gtest/gtest.h>

#include <functional>

#include "constraints/fd_variable.h"
#include "terms/list.h"
#include "terms/record.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

using FdModuleTest = MachineTest;

const auto n = qx_makeSmallInt;

// What the builtin makes of a fresh last argument.
std::string answer(const std::string& name, std::vector<TermWord> arguments) {
  arguments.push_back(qx_makeVariable());
  const BuiltinStatus status = callBuiltin("FDB." + name, arguments);
  // Keeps only the position of the offending argument, so nil as the first one reads "error 1".
  if (status == StatusRaiseFillIn)
    return "error " + textOf(RecordView(qx_recordField(machine.exception.value, n(1)))[4]);
  // The machine is not run in between, so "waits" means that the builtin had no answer at once.
  return status == StatusFail                ? "fails"
         : qx_isDetermined(arguments.back()) ? textOf(arguments.back())
                                             : "waits";
}

TEST_F(FdModuleTest, ReadsIntegersAndVariables) {
  // The answers in each row below follow this order. An integer acts as a domain of one value,
  // even a negative one, although "is" denies that ~5 belongs to finite domains.
  const TermWord holders[] = {n(-5),     n(7), newFdVar(0, 1), newFdVar({1, 2, 6, 10}), qx_makeVariable(),
                              atoms::nil};
  const struct {
    const char* builtin;
    std::optional<int> argument;
    const char* answers;
  } rows[] = {
      {"getMin", {}, "~5, 7, 0, 1, waits, error 1"},
      {"getMax", {}, "~5, 7, 1, 10, waits, error 1"},
      {"getMid", {}, "~5, 7, 0, 6, waits, error 1"},
      {"getCard", {}, "1, 1, 2, 4, waits, error 1"},
      {"getDom", {}, "[~5], [7], [0#1], [1#2 6 10], waits, error 1"},
      {"is", {}, "false, true, true, true, waits, false"},
      {"getNextSmaller", 1, "~5, fails, 0, fails, waits, error 1"},
      {"getNextSmaller", 7, "~5, fails, 1, 6, waits, error 1"},
      {"getNextLarger", -100, "~5, 7, 0, 1, waits, error 1"},
      {"getNextLarger", 7, "fails, fails, fails, 10, waits, error 1"},
      {"watchSize", 0, "false, false, false, false, waits, error 1"},
      {"watchSize", 1, "false, false, waits, waits, waits, error 1"},
      {"watchSize", 4, "true, true, true, waits, waits, error 1"},
      {"watchMin", -1, "false, false, false, false, waits, error 1"},
      {"watchMin", 0, "false, true, waits, true, waits, error 1"},
      {"watchMin", 1, "false, true, false, waits, waits, error 1"},
      {"watchMax", 1, "true, false, waits, false, waits, error 1"},
      {"watchMax", 10, "true, true, true, waits, waits, error 1"},
  };
  // The watch builtins answer true once their condition holds, false once it no longer can, and
  // wait otherwise. For {1 2 6 10}, watchSize 4 waits because four values are not fewer than 4,
  // watchMin 0 is true as the minimum is larger, and watchMax 1 is false as no value is smaller
  // than 1. A watchMin of ~1 is false even for 7.
  for (const auto& row : rows) {
    std::string answers;
    for (const TermWord holder : holders) {
      answers += ", " + answer(row.builtin,
                               row.argument ? std::vector{holder, n(*row.argument)} : std::vector{holder});
    }
    EXPECT_EQ(answers.substr(2), row.answers) << row.builtin;
  }
  // The second argument is checked like the first: a variable makes the call wait, and nil is an
  // error at position 2.
  for (const char* builtin : {"getNextLarger", "watchMin"}) {
    EXPECT_EQ(answer(builtin, {n(1), holders[2]}) + ", " + answer(builtin, {n(1), atoms::nil}),
              "waits, error 2");
  }
  for (const TermWord holder : holders) {
    // Compares the terms themselves, which works because the reads above have not bound the two
    // variables.
    const bool isVariable = holder == holders[2] || holder == holders[3];
    TermWord truth = 0;
    callBuiltin("FDB.isVarB", {holder}, &truth);
    EXPECT_EQ(truth, qx_makeBool(isVariable));
    EXPECT_EQ(callBuiltin("FDB.isVar", {holder}), isVariable ? StatusProceed : StatusFail);
  }
}

TEST_F(FdModuleTest, AnswersLaterFromAThreadOfItsOwn) {
  const int threadsBefore = machine.rootBoard->threadCount;
  const Root x = qx_makeVariable(), max = qx_makeVariable(), isSmall = qx_makeVariable(),
             ignored = qx_makeVariable();
  // X is still free, so the three calls have to wait and answer from threads.
  post("FDB.getMax", {x, max});
  post("FDB.watchSize", {x, n(3), isSmall});
  post("FDB.watchMin", {x, n(4), ignored});
  for (const IntSet& domain : {IntSet{1, 5, 8}, IntSet{1, 8}}) {
    // Checked before each tell: {1 5 8} has three values, which is not fewer than 3, so only {1 8}
    // may bring the answer.
    EXPECT_FALSE(qx_isDetermined(isSmall));
    post("FDB.tellConstraint", {describe(domain), x});
    runUntilIdle();
  }
  postEqual(ignored, names::true_);
  // This makes the last watch false while its result is already true. Its thread must end all the
  // same, as the count below shows.
  postEqual(x, n(1));
  runUntilIdle();
  // The maximum was read as 8 when X first got a domain and does not follow X down to 1.
  EXPECT_EQ(textOf(qx_makeList({max, isSmall})), "[8 true]");
  EXPECT_EQ(machine.rootBoard->threadCount, threadsBefore);
  // The answer for 1 is false, which does not unify with 0.
  EXPECT_EQ(callBuiltin("FDB.watchMin", {x, n(4), n(0)}), StatusFail);
}

TEST_F(FdModuleTest, TellsDomainsToAnyTerm) {
  const auto told = [](const char* builtin, TermWord term) {
    return callBuiltin(builtin, {term}) == StatusProceed ? textOf(term) : "fails";
  };
  // A term, then its text after each of the two tells. The second tell starts from what the first
  // has left: 1#9 cut to 0#1 leaves the value 1.
  const std::tuple<TermWord, const char*, const char*> rows[] = {
      {qx_makeVariable(), "_{0#134217726}", "_{0#1}"},
      {newFdVar(1, 9), "_{1#9}", "1"},
      {n(5), "5", "fails"},
      {n(-5), "fails", "fails"},
      {n(fdSup + 1), "fails", "fails"},
      {atoms::nil, "fails", "fails"},
  };
  for (const auto& [term, declared, boolean] : rows) {
    EXPECT_EQ(told("FDB.tellDeclConstraint", term), declared);
    EXPECT_EQ(told("FDB.tellBoolConstraint", term), boolean);
  }
  EXPECT_EQ(answer("tellConstraint", {describe({7})}), "7");
  // nil describes the empty domain, which no variable can take.
  EXPECT_EQ(answer("tellConstraint", {atoms::nil}), "fails");

  // These make the caller wait: for the description, and for the future's owner.
  TermWord future = 0;
  callBuiltin("Value.future", {qx_makeVariable()}, &future);
  EXPECT_EQ(callBuiltin("FDB.tellConstraint", {qx_makeList({qx_makeVariable()}), n(1)}), StatusSuspend);
  EXPECT_EQ(callBuiltin("FDB.tellBoolConstraint", {future}), StatusSuspend);
  // One entry from each of the two suspended calls.
  EXPECT_EQ(qx_checkList(machine.suspensionVars).length, 2);
}

// compl(N) of an integer takes a way of its own; compl([N]) the general one, which must agree with it.
TEST_F(FdModuleTest, TellsTheComplementOfOneValueAsAnyOther) {
  const auto told = [](TermWord description, TermWord term) {
    const BuiltinStatus status = callBuiltin("FDB.tellConstraint", {description, term});
    return status == StatusProceed ? textOf(term) : status == StatusFail ? "fails" : "waits";
  };
  // Functions rather than terms, because a tell changes its variable and each of the two ways
  // needs a fresh one.
  const std::function<TermWord()> terms[] = {
      [] { return qx_makeVariable(); },
      [] { return newFdVar(1, 9); },
      [] {
        return newFdVar({3, 5});
      },
      [] {
        return newFdVar({0, 1, 3});
      },
      [] { return newFdVar(0, 1); },
      [] {
        return newFdVar({2, 4});
      },
      [] { return n(3); },
      [] { return n(4); },
      [] { return n(-1); },
      [] { return n(fdSup + 1); },
      [] { return atoms::nil; },
  };
  // Covers values inside the domains, at both ends of the full range and beyond them. Without 3,
  // {3 5} becomes the integer 5 and {0 1 3} becomes 0#1, while {2 4} stays as it is.
  for (const int excluded : {3, 1, 0, -2, fdSup, fdSup + 1}) {
    for (const auto& term : terms) {
      const TermWord general = qx_makeTuple(atoms::compl_, {qx_makeList({n(excluded)})});
      const TermWord single = qx_makeTuple(atoms::compl_, {n(excluded)});
      EXPECT_EQ(told(single, term()), told(general, term())) << excluded << " from " << textOf(term());
    }
  }
}

TEST_F(FdModuleTest, TypeErrorsNameTheExpectedType) {
  answer("getMin", {atoms::nil});
  // After the expected type come the argument's position and the value that was refused.
  EXPECT_EQ(textOf(machine.exception.value),
            "error(kernel(type unit unit 'finite domain integer in {0,...,134 217 726}' 1 nil) debug:unit)");
  answer("tellConstraint", {atoms::sup});
  const RecordView error(qx_recordField(machine.exception.value, n(1)));
  EXPECT_EQ(textOf(error[3]), "'description of a finite domain integer'");
  // The open tail lets the comparison cover just the beginning of the message.
  postEqual(error[5],
            qx_makeString("The syntax of a description of a finite domain integer is:\n", qx_makeVariable()));
}

}  // namespace
