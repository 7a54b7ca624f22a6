// The builtins that wait in ways of their own: futures, control variables, virtual strings and timers.
#include "builtins/packed_strings.h"
#include "constraints/open_record.h"
#include "gc/copy.h"
#include "machine/unify.h"
#include "machine/variable.h"
#include "os/clock.h"
#include "terms/list.h"
#include "tests/emulator/builtins/builtin_test.h"

namespace {

using Waiting = BuiltinTest;

TEST_F(Waiting, AByNeedFutureIsComputedOnceAndOnlyWhenNeeded) {
  // Each run of Compute sends one message, so the length of Stream tells how often it has run.
  define("Compute",
         procedure(1, "putConstant Port x1; callBI Port.send x1 x1; putConstant 42 x1; unify x0 x1; return"));
  make("Lazy", "Value.byNeed", "Compute");
  // The quiet wait must not start the computation. Its thread is the one suspension counted below,
  // and it binds Seen as soon as the value is there.
  run("putConstant Lazy x0; callBI Value.waitQuiet x0; putConstant Seen x1; unify x0 x1");
  EXPECT_EQ(call("System.nbSusps", "Lazy"), "1");
  EXPECT_EQ(call("Value.isFuture", "Lazy"), "true");
  EXPECT_EQ(call("Value.isFree", "Seen"), "true");

  // Two threads now ask for the value, this one and the addition. Compute must still run a single
  // time, which the one element in Stream shows.
  spawn(callCode("Value.wait", "Lazy"));
  EXPECT_EQ(call("Int.+1", "Lazy"), "43");
  EXPECT_EQ(show("Seen"), "42");
  EXPECT_EQ(qx_listToVector(term("Stream")).size(), 1u);
}

TEST_F(Waiting, AFutureFollowsItsVariableButCannotBindIt) {
  make("View", "Value.future", "X");
  // Asking for the future of a future must give back the same term, not a second one around it.
  make("Again", "Value.!!", "View");
  EXPECT_EQ(term("Again"), term("View"));
  // A future can't be bound from its own side, so the unification waits and X stays free. Binding
  // X to f(1) lets it continue, and f(1) = f(Y) then gives Y the value 1.
  EXPECT_EQ(call("Value.=", "View f(Y)"), "suspended");
  EXPECT_TRUE(qx_isRef(term("X")));
  bind("X", "f(1)");
  EXPECT_EQ(outcome(), "ok");
  EXPECT_EQ(show("Y"), "1");
}

TEST_F(Waiting, EqualityLeavesNoBindingAndIsDecidedByALaterOne) {
  EXPECT_EQ(call("Value.==", "f(X 1) f(Y 1)"), "suspended");
  // Comparing must not unify X with Y along the way, although that would make the records equal.
  // The question is left open until somebody else binds one to the other.
  EXPECT_NE(term("X"), term("Y"));
  bind("X", "Y");
  EXPECT_EQ(outcome(), "true");
}

// A variable whose status only another site knows.
class RemoteVariable final : public ExtVar {
 public:
  // The status is a term that may itself be unbound. The tests of the status can then wait for it
  // as for any variable.
  explicit RemoteVariable(TermWord status) : ExtVar(machine.rootBoard), status_(status) {}

  TermWord statusTerm() override { return status_; }
  // Unknown tells the caller that the kind can't be said on the spot, so that statusTerm has to be
  // consulted.
  VarStatus status() override { return VarStatus::Unknown; }

  int typeId() const override { return 0; }
  // The copy takes over the old word of the status as it stands, and gcRecurse then brings that
  // field up to date. Leaving out the second step would keep a word from before the collection.
  ExtVar* copyForGc() override { return new RemoteVariable(status_); }
  void gcRecurse() override { qx_gcTerm(&status_); }
  BuiltinStatus unify(TermWord*, TermWord*, bool) override { return StatusFail; }
  BuiltinStatus bind(TermWord*, TermWord, bool) override { return StatusFail; }
  BuiltinStatus assign(TermWord*, TermWord, bool) override { return StatusFail; }
  BuiltinStatus addSusp(TermWord*, Suspension, bool) override { return StatusSuspend; }
  bool valid(TermWord) override { return false; }
  void dispose() override {}
  int suspCount() override { return 0; }
  void print(qxostream&, int) override {}

 private:
  TermWord status_;
};

TEST_F(Waiting, AStatusTestWaitsForTheAnswerOfAnotherSite) {
  define("Remote", qx_makeCell((new RemoteVariable(term("Status")))->word()));
  EXPECT_EQ(call("Value.isKinded", "Remote"), "suspended");
  // The answer releases the waiting isKinded. From here on the same variable answers at once, and
  // isDet says false because the answer is kinded and not determined.
  bind("Status", "kinded(int)");
  EXPECT_EQ(outcome(), "true");
  EXPECT_EQ(call("Value.isDet", "Remote"), "false");
  EXPECT_EQ(call("Value.status", "Remote"), "kinded(int)");
}

// The open record stands in for one that has the feature x.
TEST_F(Waiting, AnOpenRecordAnswersAsFarAsItIsKnown) {
  // The replaced operations are plain function pointers, so the lambdas can't capture and reach
  // the label through this static. The Root it points to keeps the term valid across collections,
  // but lives no longer than this test.
  static Root* label;
  Root rootedLabel = term("Label");
  label = &rootedLabel;
  // The table is global. Without restoring it at the end, later tests of the process would call
  // the lambdas, whose label is gone by then.
  const OpenRecordOps realOps = openRecordOps;
  openRecordOps.label = [](VarObject*) { return TermWord{*label}; };
  openRecordOps.excludes = [](VarObject*, TermWord, ArityWord arity) {
    return arity.indexOf(qx_atomFromString("x")) < 0;
  };
  // A real one, which collections copy as such.
  define("Open", makeOpenRecord(term("Label"), 1));

  // The arity [y] lacks x and is excluded, so the answer is false although the label is not known
  // yet. With [x] the answer depends on features that are still open, and the call waits.
  EXPECT_EQ(call("Record.test", "Open f [y]"), "false");
  EXPECT_EQ(call("Record.test", "Open f [x]"), "suspended");
  // hasLabel asks whether the label is known now and so never waits here, whereas label waits
  // until it is bound.
  EXPECT_EQ(call("Record.hasLabel", "Open"), "false");
  EXPECT_EQ(call("Record.label", "Open"), "suspended");
  bind("Label", "f");
  EXPECT_EQ(outcome(), "f");
  EXPECT_EQ(call("Record.hasLabel", "Open"), "true");
  EXPECT_EQ(call("Record.testLabel", "Open f"), "true");
  EXPECT_EQ(call("Record.testLabel", "Open g"), "false");
  // Knowing the label is not enough: the record may still gain features, so its arity stays open.
  EXPECT_EQ(call("Record.arity", "Open"), "suspended");
  EXPECT_EQ(call("Value.status", "Open"), "kinded(record)");

  *qx_refCell(term("Open")) = atoms::nil;
  openRecordOps = realOps;
}

TEST_F(Waiting, TheFirstBoundControlVariableSaysWhatToDo) {
  const std::pair<const char*, const char*> actions[] = {
      {"unit", "ok"},
      {"unify(Unified 1)", "ok"},
      {"exception(oops)", "oops"},
      {"apply(Add [1 2 Applied])", "ok"},
      {"applyList([Send#[Port second] Send#[Port first]])", "ok"},
      {"applyList([Send#[Port never] junk])", "error(system('applyList: pair expected' junk))"},
      {"junk", "error(system('controlVarHandler: no action found' [Idle junk exception(ignored)]))"},
  };
  define("Handler", builtinCache.controlVarHandler);
  define("Send", builtinCache.portSend);
  for (const auto& [action, expected] : actions) {
    // Each row needs fresh variables, because the previous row has bound Second and Third.
    for (const char* name : {"Idle", "Second", "Third"}) define(name, qx_makeVariable());
    EXPECT_EQ(call("Procedure.apply", "Handler [[Idle Second Third]]"), "suspended");
    // Second and Third are bound by one unification, and Idle stays free. The handler must take
    // the action of Second, the first bound one in its list, so exception(ignored) is never
    // raised.
    bind("Second#Third", "(" + std::string(action) + ")#exception(ignored)");
    EXPECT_EQ(outcome(), show(expected));
  }
  EXPECT_EQ(show("Unified#Applied"), "1#3");
  // Stream ends in a variable, so its elements are copied into a closed list. They show that
  // applyList starts from the end of its list, since "second" is listed before "first". They also
  // show that the list is checked before anything is applied, since "never" was not sent.
  EXPECT_EQ(show(qx_makeList(qx_listToVector(term("Stream")))), "[first second]");
}

TEST_F(Waiting, AVirtualStringIsWalkedOnceWhileItArrives) {
  // Each step binds the variable that the walk has stopped at, and says what is left to walk.
  const std::tuple<const char*, const char*, const char*, int> steps[] = {
      {"V", "\"ab\"#(1#X#c)#d", "X#c#d", 3},
      {"X", "97|98|Tail", "(98|Tail)#c#d", 4},
      {"Tail", "[Head 100]", "[Head 100]#c#d", 5},
  };
  // The builtin is called by hand, so its registers are roots.
  TermWord registers[] = {term("V"), qx_makeSmallInt(0), 0};
  for (TermWord& each : registers) qx_gcProtect(&each);
  const BuiltinFunction length = findBuiltin("VirtualString.length")->function;
  // In the first step a, b and 1 make 3. In the second, 97 makes 4, while 98 stays uncounted
  // because its tail is still unknown. The third counts 98 and stops at Head with 5. The final
  // call adds 99, 100, c and d, which makes 9.
  for (const auto& [variable, value, rest, counted] : steps) {
    bind(variable, value);
    EXPECT_EQ(length(registers, nullptr), StatusSuspend);
    // No thread is there to be suspended on the variable that the call has left behind, so the
    // entry is removed by hand before the next step.
    machine.clearSuspensionVars();
    EXPECT_EQ(qx_testEquality(registers[0], term(rest)), StatusProceed) << show(registers[0]);
    EXPECT_EQ(registers[1], qx_makeSmallInt(counted));
  }
  bind("Head", "99");
  EXPECT_EQ(length(registers, nullptr), StatusProceed);
  EXPECT_EQ(registers[2], qx_makeSmallInt(9));
  for (TermWord& each : registers) qx_gcUnprotect(&each);

  // An atom is a virtual string, but no tail of one.
  EXPECT_EQ(call("VirtualString.is", "a#(97|Y)#b"), "suspended");
  // The list becomes 97|c, whose tail is an atom, so the whole is no virtual string and the answer
  // is false.
  bind("Y", "c");
  EXPECT_EQ(outcome(), "false");
}

TEST_F(Waiting, AByteStringHoldsTheWholeTextAfterWaiting) {
  // The walk replaces x0 by what is left, so the whole text has to come from the third argument.
  // It is given once as a copy in x2 and once as x0 itself, and both must yield ab, the bytes 0
  // and 99, and the two characters of ~1.
  for (const std::string whole : {"x0", "x2"}) {
    define("X", qx_makeVariable());
    evaluate(
        "putConstant ab#X#~1 x0; putConstant 0 x1; move x0 x2; callBI VirtualString.toByteString x0 x1 " +
        whole + " x0; callBI ByteString.toString x0 x0");
    bind("X", "[0 99]");
    EXPECT_EQ(outcome(), show("[97 98 0 99 126 49]")) << whole;
  }
}

TEST_F(Waiting, DeepVirtualStringsNeedNoStack) {
  TermWord nest = atoms::nil;
  // The pairs nest to the left, so a walk by recursion would need a frame for each of the 500000
  // levels. Each level adds one character, and the nil inside adds none.
  for (int depth = 0; depth < 500'000; ++depth) nest = qx_makeHashPair(nest, atoms::dot);
  define("Nest", nest);
  EXPECT_EQ(call("VirtualString.length", "Nest 0"), "500000");
}

TEST_F(Waiting, TimersGoOffWhenTheyAreDue) {
  constexpr int64_t Hour = 3'600'000;
  EXPECT_EQ(call("Time.alarm", "0 Now"), "ok");
  EXPECT_EQ(call("Time.alarm", "7200000 Later"), "ok");
  EXPECT_EQ(call("Time.delay", "~5"), "ok");
  EXPECT_EQ(call("Time.delay", "3600000"), "suspended");
  const auto pass = [&](int64_t ms) {
    // The clock is moved instead of waiting. The timers are looked at by tick, and the threads
    // that they wake run before the result is read.
    skipWallClock(ms);
    tick();
    runUntilIdle();
    return show("Now") + " " + outcome() + (qx_isRef(term("Later")) ? "" : " " + show("Later"));
  };
  // After half an hour only the alarm of 0 ms has gone off. After an hour and a half the delay of
  // one hour is over too, and after two and a half hours so is the alarm of two.
  EXPECT_EQ(pass(Hour / 2), "unit suspended");
  EXPECT_EQ(pass(Hour), "unit ok");
  EXPECT_EQ(pass(Hour), "unit ok unit");
}

TEST_F(Waiting, TheTimeCountsFromNewYear) {
  const std::time_t now = std::time(nullptr);
  // Time.time gives seconds, so subtracting it from the present moment must lead to 1 January,
  // 0:00 UTC, of the current year. The tolerance covers the time that passes between the two
  // readings of the clock.
  const std::time_t newYear = now - std::stol(call("Time.time"));
  std::tm date{};
  date.tm_mday = 1;
  date.tm_year = std::gmtime(&now)->tm_year;
  EXPECT_NEAR(newYear, timegm(&date), 30);
}

}  // namespace
