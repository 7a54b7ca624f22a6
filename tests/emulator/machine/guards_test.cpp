#include <gmock/gmock.h>

#include "machine/future.h"
#include "machine/statistics.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"
#include "tests/support/machine/machine_test.h"

namespace {

// A guard is tried with X known beforehand, and with X bound while the thread waits.
class Guards : public MachineTest {
 protected:
  struct Case {
    const char* x;
    const char* answer;
  };

  void check(const std::string& code, std::initializer_list<Case> cases) {
    for (const bool stress : {false, true}) {
      collectBetweenSlices(stress);
      for (const auto& [x, answer] : cases) {
        define("X", term(x));
        EXPECT_EQ(evaluate(code), answer) << x << " known";
        define("X", qx_makeVariable());
        EXPECT_EQ(evaluate(code), "suspended");
        EXPECT_FALSE(qx_isDetermined(term("X")));
        bind("X", x);
        EXPECT_EQ(outcome(), answer) << x << " later";
        EXPECT_TRUE(machine.trail.isAtMark());
      }
    }
  }
};

TEST_F(Guards, AShallowGuardCommitsWhenItBindsOnlyItsOwnVariables) {
  check(R"(putConstant X x1
           shallowGuard else
           createVariable x2; getRecord f 2 x1; unifyValue x2; unifyLiteral a
           inlinePlus1 x2 x0; shallowThen; branch done
     else: putConstant otherwise x0
     done:)",
        {{"f(1 a)", "2"}, {"f(1 b)", "otherwise"}, {"f(1 _)", "suspended"}, {"f(_ a)", "suspended"}});
}

TEST_F(Guards, AShallowGuardIsEntailedWhateverChunkItsVariablesAreIn) {
  for (int chunk = 0; chunk < 3; ++chunk) {
    EXPECT_EQ(evaluate(R"(putConstant 1 x1; putConstant 200000 x2; createVariable x3
                          shallowGuard else; callBI Array.new x1 x2 x1 x4; createVariable x5; unify x3 x5
                          shallowThen; putConstant entailed x0
                    else:)"),
              "entailed");
  }
}

TEST_F(Guards, EveryWayOutOfAShallowGuardUndoesIt) {
  const auto guard = [](const char* step) {
    return std::string("putConstant X x1; putConstant Y x2; shallowGuard else; getLiteral a x1; ") + step +
           "; shallowThen; putConstant yes x0; branch done; else: putConstant no x0; done:";
  };
  EXPECT_EQ(evaluate(guard("callBI Exception.raise x1")), "a");
  EXPECT_EQ(evaluate(guard("testLT x1 x2 x3 else")), "suspended");
  EXPECT_EQ(evaluate(guard("callBI Value.wait x2")), "suspended");
  EXPECT_FALSE(qx_isDetermined(term("X")));
  bind("X", "b");
  EXPECT_EQ(outcome(), "no");
}

TEST_F(Guards, AFutureThatIsAtHandDecidesAShallowGuard) {
  define("F", qx_makeFuture(machine.rootBoard, term("r(a)#1")));
  EXPECT_EQ(evaluate("putConstant F x0; shallowGuard else; getLiteral a x0; shallowThen; else:"), "a");
}

TEST_F(Guards, AConditionalTakesAnEntailedClauseOrItsElseBranch) {
  check(R"(allocateL2; putConstant X y0; putConstant kept x3
           createCond else
           nextClause second; clause; getLiteral a y0; ask; putConstant first x0; branch done
   second: lastClause; clause; createVariable y1
           thread asked; move y0 x0; inlinePlus1 x0 x0; unify x0 y1; getNumber 2 x0; return
   asked:  ask; move y1 x0; branch done
   else:   move x3 x0
   done:)",
        {{"1", "2"}, {"5", "kept"}});
  check(R"(putConstant X x0; createCond else
           nextClause second; clause; getLiteral a x0; ask; putConstant first x0; branch done
   second: lastClause; clause; getList x0; unifyVoid 2; ask; putConstant second x0; branch done
   else:   putConstant neither x0
   done:)",
        {{"a", "first"}, {"_|_", "second"}, {"b", "neither"}});
}

std::string disjunction(const char* ending) {
  return std::string(R"(
           allocateL2; putConstant X y0; createVariable y1; createOr
           nextClause second; clause; getLiteral a y0; getNumber 1 y1; )") +
         ending + R"(; branch done
   second: lastClause; clause; getLiteral b y0; getNumber 2 y1; )" +
         ending + R"(
   done:   move y1 x0)";
}

TEST_F(Guards, ADisjunctionCommitsToItsLastClauseAndFailsWithout) {
  check(disjunction("wait"), {{"a", "1"}, {"b", "2"}, {"c", "failure"}});
  check(
      "exHandler body; putConstant caught x0; branch after; body:" + disjunction("wait") + "; popEx; after:",
      {{"c", "caught"}, {"b", "2"}});
}

TEST_F(Guards, ATopLevelGuardOfADisjunctionCommitsWhenEntailed) {
  check(R"(allocateL1; putConstant X y0; createOr
           nextClause second; clause; getLiteral a y0; waitTop; putConstant first x0; branch done
   second: lastClause; emptyClause; putConstant second x0
   done:)",
        {{"a", "first"}, {"b", "second"}});
}

TEST_F(Guards, AStaleWakeUpLeavesAConditionalWaiting) {
  EXPECT_EQ(evaluate(R"(putConstant A x0; putConstant B x1; callBI Value.waitOr x0 x1
                        putConstant X x0; createCond else; lastClause; clause; getLiteral a x0; ask
                        putConstant yes x0
                  else:)"),
            "suspended");
  bind("A", "1");
  bind("B", "1");
  EXPECT_EQ(outcome(), "suspended");
  bind("X", "a");
  EXPECT_EQ(outcome(), "yes");
}

TEST_F(Guards, AnInlineDeepGuardThatMustWaitFailsWithAWarning) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(evaluate(R"(putConstant X x1; createCond else; lastClause; clause; inlinePlus1 x1 x1; ask; failure
                  else: putConstant otherwise x0)"),
            "otherwise");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("unifySpecial in pseudo shallow guard"));
}

// Space.new asks to yield, so that the space's thread may start. A shallow guard goes on, once, and the
// thread yields at its next check point.
TEST_F(Guards, ABuiltinThatAsksToYieldInAShallowGuardIsHeardAfterTheGuard) {
  for (const bool stress : {false, true}) {
    collectBetweenSlices(stress);
    define("Other", qx_makeVariable());
    define("Answer", qx_makeVariable());
    const uint64_t spaces = statistics.spacesCreated;
    // Whether the other thread has run by the guard's end, and after the next check point.
    spawn(R"(allocateL1; proc inside/1 x1; return; end; proc pause/0 x5; return; end
             shallowGuard else; callBI Space.new x1 x2; shallowThen
             putConstant Other x3; callBI Value.isDet x3 x4; move x4 y0; call x5 0
             putConstant Other x3; callBI Value.isDet x3 x1
             putConstant Answer x2; putRecord r 2 x3; setValue y0; setValue x1; unify x2 x3
       else:)");
    run("putConstant Other x0; getLiteral bound x0");
    EXPECT_EQ(show("Answer"), "r(false true)");
    EXPECT_EQ(statistics.spacesCreated - spaces, 1U);
  }
}

// A send is not undone with the guard's bindings, like any change of state, and it wakes the stream's
// readers.
TEST_F(Guards, AMessageSentInAShallowGuardStaysSentAndIsRead) {
  for (const bool stress : {false, true}) {
    collectBetweenSlices(stress);
    define("S", qx_makeVariable());
    call("Port.new", "S");
    define("P", term("Out"));
    define("Read", qx_makeVariable());
    spawn("putConstant S x0; callBI Value.wait x0; putConstant Read x1; getLiteral read x1");
    EXPECT_EQ(evaluate("putConstant P x1; putConstant m x2; shallowGuard else; callBI Port.send x1 x2\n"
                       "shallowThen; putConstant n x2; callBI Port.send x1 x2; putConstant sent x0; else:"),
              "sent");
    EXPECT_EQ(show("S"), "m|n|_<future>");
    EXPECT_EQ(show("Read"), "read");
  }
}

// Here a return leaves the guard's code: into the clause's actor, which stops the run with the thread waiting
// for it, or out of the thread, which ends it. The thread is left as the run has left it: the root board
// counts a thread that waits, and the actor that it waits for.
TEST_F(Guards, AShallowGuardLeftWithoutItsEndIsReportedAndUndone) {
  const std::pair<const char*, uint32_t> ways[] = {
      {"createCond else; lastClause; clause; shallowGuard inner; getLiteral a x1; return; inner: ask; else:",
       2},
      {"shallowGuard else; getLiteral a x1; return; else:", 0}};
  for (const auto& [code, waiting] : ways) {
    define("X", qx_makeVariable());
    const uint32_t threads = machine.rootBoard->threadCount;
    testing::internal::CaptureStderr();
    EXPECT_EQ(evaluate(std::string("putConstant X x1; ") + code), "suspended");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, testing::HasSubstr("a shallow guard has been left without its end")) << code;
    EXPECT_THAT(errors, testing::Not(testing::AnyOf(testing::HasSubstr("impossible instruction"),
                                                    testing::HasSubstr("An error has occurred"))))
        << code;
    EXPECT_EQ(machine.rootBoard->threadCount, threads + waiting) << code;
    EXPECT_FALSE(qx_isDetermined(term("X")));
    EXPECT_TRUE(machine.trail.isAtMark());
    EXPECT_EQ(evaluate("shallowGuard else; putConstant fine x0; shallowThen; else:"), "fine");
  }
}

}  // namespace

// Guards that pass check points while other threads want to run. Every check point gives up the processor
// here, and the other thread starts once the guard's thread has said so.
class GuardsThatYield : public MachineTest {
 protected:
  GuardsThatYield() { yieldAtEveryCheckPoint(); }

  // The other thread, and then the guard's code. With and without collections while the guard is left.
  void check(const std::string& other, const std::string& guard, const auto& expect) {
    for (const bool stress : {false, true}) {
      collectBetweenSlices(stress);
      define("Started", qx_makeVariable());
      define("X", qx_makeVariable());
      call("Cell.new", "0");
      define("Count", term("Out"));
      spawn(Loops + "putConstant Started x0; callBI Value.wait x0\n" + other);
      expect(evaluate(Loops + "putConstant Started x0; getLiteral go x0\n" + guard));
    }
  }

  // loop counts x0 down to 0; tally adds as much to Count.
  inline static const std::string Loops = R"(
            proc loop/1
                    testNumber x0 0 more; return
            more:   inlineMinus1 x0 x0; fastTailCall loop
            end
            proc tally/1
                    testNumber x0 0 more; return
            more:   putConstant Count x1; callBI Cell.access x1 x2; inlinePlus1 x2 x2; callBI Cell.assign x1 x2
                    inlineMinus1 x0 x0; fastTailCall tally
            end
)";
};

TEST_F(GuardsThatYield, ALoopingGuardLetsTheOthersRunAndGoesOnWhereItStopped) {
  const char* const counted = "putConstant Count x1; callBI Cell.access x1 x0";
  const std::string guards[] = {
      std::string("putConstant 20 x0; createCond else; lastClause; clause; fastCall loop; ask; ") + counted +
          "; branch done; else: putConstant no x0; done:",
      std::string("createCond else; lastClause; clause; createCond else; lastClause; clause;"
                  "putConstant 20 x0; fastCall loop; ask; ask; ") +
          counted + "; branch done; else: putConstant no x0; done:",
      std::string("createOr; nextClause second; clause; putConstant 20 x0; fastCall loop; wait; ") + counted +
          "; branch done; second: lastClause; clause; failure; done:"};
  for (const std::string& guard : guards) {
    check("putConstant 20 x0; fastCall tally", guard, [&](const std::string& answer) {
      EXPECT_THAT(answer, testing::MatchesRegex("[1-9][0-9]*")) << guard;
    });
  }
}

// A shallow guard tells its own variables by their age, so it must end in the engine run that began it. It is
// short: it keeps the processor, and the thread gives it up at its first check point after the guard.
TEST_F(GuardsThatYield, AShallowGuardKeepsTheProcessorUntilItEndsAndTakesEffectOnce) {
  for (const bool stress : {false, true}) {
    collectBetweenSlices(stress);
    define("Started", qx_makeVariable());
    call("Cell.new", "0");
    define("Count", term("Out"));
    call("Cell.new", "0");
    define("Effects", term("Out"));
    spawn(Loops + "putConstant Started x0; callBI Value.wait x0; putConstant 20 x0; fastCall tally");
    // The guard's tally, the other thread's by the guard's end and a little later, and the guard's effects.
    EXPECT_THAT(evaluate(Loops + R"(
                    putConstant Started x0; getLiteral go x0
                    allocateL2; putConstant 5 x2
                    shallowGuard else
                    putConstant Effects x1; callBI Cell.access x1 x3; inlinePlus1 x3 x3; callBI Cell.assign x1 x3
                    inlinePlus1 x2 x2; move x2 y0; putConstant 20 x0; fastCall loop
                    shallowThen
                    putConstant Count x1; callBI Cell.access x1 x4; move x4 y1; putConstant 1 x0; fastCall loop
                    putConstant Count x1; callBI Cell.access x1 x1; putConstant Effects x2; callBI Cell.access x2 x2
                    putRecord r 4 x0; setValue y0; setValue y1; setValue x1; setValue x2
              else:)"),
                testing::MatchesRegex(R"(r\(6 0 [1-9][0-9]* 1\))"));
  }
}

// The notes that the code below has made so far, in their order.
class ShallowGuardsThatYield : public GuardsThatYield {
 protected:
  ShallowGuardsThatYield() { restart(); }

  void restart() {
    call("Cell.new", "nil");
    define("Notes", term("Out"));
    define("X", qx_makeVariable());
  }

  static std::string note(const char* what) {
    return std::string("putConstant Notes x7; callBI Cell.access x7 x8; putList x9; setConstant ") + what +
           "; setValue x8; callBI Cell.assign x7 x9\n";
  }

  std::string notes() {
    std::vector<std::string> made;
    call("Cell.access", "Notes");
    for (TermWord rest = term("Out"); qx_isPair(rest); rest = qx_follow(qx_tail(rest)))
      made.insert(made.begin(), show(qx_head(rest)));
    std::string text;
    for (const std::string& each : made) text += (text.empty() ? "" : " ") + each;
    return text;
  }
};

// It is decided there, or else the whole shallow guard waits for what its clauses wait for, and runs again.
TEST_F(ShallowGuardsThatYield, AConditionalInsideIsDecidedInItOrTheGuardWaitsAsAWhole) {
  struct Case {
    const char* inner;
    const char* binding;  // Null when X stays unbound.
    const char* notes;
  };
  const Case cases[] = {
      {"createCond innerElse; lastClause; clause; putConstant 20 x0; fastCall loop; ask", nullptr,
       "innerCommitted outerCommitted after"},
      {"createCond innerElse; lastClause; clause; failure; ask", nullptr, "innerElse outerCommitted after"},
      {"createCond innerElse; lastClause; clause; getLiteral a x1; putConstant 20 x0; fastCall loop; ask",
       "a", "innerCommitted outerCommitted after"},
      {"createCond innerElse; lastClause; clause; getLiteral a x1; ask", "b",
       "innerElse outerCommitted after"},
      // A clause that fails undoes what it has bound of the guard's own variables.
      {"createVariable x5; createCond innerElse; nextClause second; clause; getLiteral a x5; failure\n"
       "second: lastClause; clause; callBI Value.isDet x5 x6; testBool x6 unbound unbound; failure\n"
       "unbound: ask",
       nullptr, "innerCommitted outerCommitted after"}};
  for (const auto& [inner, binding, expected] : cases) {
    for (const bool stress : {false, true}) {
      collectBetweenSlices(stress);
      restart();
      const std::string program =
          Loops + "putConstant X x1; shallowGuard outerElse\n" + inner + "\n" + note("innerCommitted") +
          "branch innerDone\ninnerElse: " + note("innerElse") + "innerDone: shallowThen\n" +
          note("outerCommitted") + "branch done\nouterElse: " + note("outerElse") + "done: " + note("after") +
          "putConstant ended x0";
      // Reading the notes is an evaluation of its own, so what the program answered is taken first; one that
      // waits shows its end by its last note.
      const std::string answer = evaluate(program);
      EXPECT_EQ(answer, binding ? "suspended" : "ended") << inner;
      if (binding) {
        EXPECT_EQ(notes(), "") << inner;
        EXPECT_FALSE(qx_isDetermined(term("X"))) << inner;
        bind("X", binding);
      }
      EXPECT_EQ(notes(), expected) << inner << " with " << (binding ? binding : "nothing");
      EXPECT_TRUE(machine.trail.isAtMark());
    }
  }
}

TEST_F(ShallowGuardsThatYield, ADisjunctionInsideThatWaitsForNothingFromOutsideFailsTheGuardWithAWarning) {
  testing::internal::CaptureStderr();
  evaluate(
      "shallowGuard else; createOr; nextClause second; clause; wait; second: lastClause; clause; wait\n" +
      note("committed") + "shallowThen; branch done; else: " + note("otherwise") + "done: " + note("after") +
      "putConstant ended x0");
  EXPECT_EQ(notes(), "otherwise after");
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      testing::HasSubstr("a conditional in a shallow guard waits for nothing from outside the guard"));
  EXPECT_TRUE(machine.trail.isAtMark());
}

// A clause that has started a thread waits for it, and it cannot run before the guard must end. The guard
// fails, and the thread is given up with the clause's board.
TEST_F(ShallowGuardsThatYield, AClauseThatStartsAThreadInsideFailsTheGuardWithAWarning) {
  for (const bool stress : {false, true}) {
    collectBetweenSlices(stress);
    restart();
    const uint32_t threads = machine.rootBoard->threadCount;
    testing::internal::CaptureStderr();
    EXPECT_EQ(evaluate("shallowGuard else; createCond innerElse; lastClause; clause; thread asked\n" +
                       note("thread") + "return\nasked: ask\n" + note("committed") +
                       "innerElse: shallowThen; branch done\nelse: " + note("otherwise") +
                       "done: " + note("after") + "putConstant ended x0"),
              "ended");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, testing::HasSubstr("waits for a thread started inside the guard. Failing."));
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("waits for nothing")));
    EXPECT_EQ(notes(), "otherwise after");
    EXPECT_EQ(machine.rootBoard->threadCount, threads);
    EXPECT_TRUE(machine.trail.isAtMark());
  }
}

// Any way that the guard's code takes to the guard's else code leaves the guard as a failure does: what the
// guard has bound is undone, and the else code runs once, outside the guard.
TEST_F(ShallowGuardsThatYield, AWayToTheElseCodeOfAShallowGuardEndsIt) {
  const std::pair<const char*, const char*> tests[] = {
      {"putConstant 1 x2; putConstant 0 x3", "testLT x2 x3 x4 else"},
      {"putConstant 1 x2; putConstant 0 x3", "testBI Value.'<' x2 x3 x4 else"},
      {"putConstant b x2", "testLiteral x2 a else"},
      {"putConstant f(b) x2", "testRecord x2 g 1 else"},
      {"putConstant b x2", "match x2 else a=>inside"},
      {"putConstant 1 x2; putConstant 0 x3; callBI Value.'<' x2 x3 x4", "testBool x4 else inside"},
      {"", "branch else"},
      {"", "createCond else; lastClause; clause; failure; ask"},
      {"putConstant b x2",
       "createCond else; nextClause second; clause; getLiteral a x2; ask; branch inside\n"
       "second: lastClause; clause; getLiteral c x2; ask"},
      {"putConstant 1 x2", "thread else; return"}};
  for (const auto& [setup, test] : tests) {
    for (const bool stress : {false, true}) {
      collectBetweenSlices(stress);
      restart();
      testing::internal::CaptureStderr();
      EXPECT_EQ(
          evaluate(Loops + "putConstant X x1; " + setup + "\nshallowGuard else; getLiteral a x1; " + test +
                   "\ninside: shallowThen; " + note("committed") + "branch done\nelse: " + note("inelse") +
                   "putConstant 20 x0; fastCall loop\ndone: " + note("after") + "putConstant ended x0"),
          "ended")
          << test;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << test;
      EXPECT_EQ(notes(), "inelse after") << test;
      EXPECT_FALSE(qx_isDetermined(term("X"))) << test;
      EXPECT_TRUE(machine.trail.isAtMark());
    }
  }
  // A test may go elsewhere in the guard.
  restart();
  evaluate("putConstant 1 x2; shallowGuard else; testNumber x2 0 inside; failure\ninside: shallowThen; " +
           note("committed") + "else: putConstant ended x0");
  EXPECT_EQ(notes(), "committed");
}

TEST_F(GuardsThatYield, WhatOthersBindMeanwhileDecidesTheGuard) {
  const std::string guards[] = {
      "putConstant X x1; shallowGuard else; getLiteral a x1; putConstant 20 x0; fastCall loop; shallowThen",
      "putConstant X x1; createCond else; lastClause; clause; getLiteral a x1; putConstant 20 x0; fastCall "
      "loop;"
      "ask"};
  for (const std::string& guard : guards) {
    for (const auto& binding : {std::pair{"a", "yes"}, {"b", "no"}}) {
      check(std::string("putConstant X x0; getLiteral ") + binding.first + " x0",
            guard + "; putConstant yes x0; branch done; else: putConstant no x0; done:",
            [&](const std::string& shown) {
              EXPECT_EQ(shown, binding.second) << guard << " with " << binding.first;
            });
    }
  }
}

TEST_F(GuardsThatYield, AGuardThatFailsWhileItsThreadWaitsForTheProcessorTakesTheElseBranch) {
  // The guard's thread is of low priority, so the board's token finds out first.
  for (const char* guard : {"shallowGuard else; getLiteral a x1; fastCall loop; shallowThen",
                            "createCond else; lastClause; clause; getLiteral a x1; fastCall loop; ask"}) {
    for (const bool stress : {false, true}) {
      collectBetweenSlices(stress);
      define("X", qx_makeVariable());
      define("Started", qx_makeVariable());
      define("Answer", qx_makeVariable());
      spawn(Loops + "putConstant Started x0; getLiteral go x0; putConstant X x1; putConstant 40 x0; " +
                guard +
                "; putConstant yes x0; branch done; else: putConstant no x0; done: putConstant Answer x1; "
                "unify x0 x1",
            Priority::Low);
      run(Loops +
          "putConstant Started x0; callBI Value.wait x0; putConstant 30 x0; fastCall loop;"
          "putConstant X x0; getLiteral b x0");
      EXPECT_EQ(show("Answer"), "no") << guard;
    }
  }
}

TEST_F(GuardsThatYield, AClauseThatIsDecidedMeanwhileEndsTheGuardThatTheThreadIsIn) {
  check("putConstant X x0; getLiteral a x0", R"(
            putConstant X x1; createCond else
            nextClause second; clause; getLiteral a x1; ask; putConstant first x0; branch done
    second: lastClause; clause; putConstant 20 x0; fastCall loop; ask; putConstant second x0; branch done
    else:   putConstant neither x0
    done:)",
        [](const std::string& answer) { EXPECT_EQ(answer, "first"); });
}

// The emulator's own timer ticks while these count five million calls down. Each program shows what it does
// and ends the emulator.
using ShallowGuardPrograms = MachineTest;

TEST_F(ShallowGuardPrograms, RunEachStepOnceAndEnd) {
  const std::string loop = R"(
            proc loop/1
                    testNumber x0 0 more; return
            more:   inlineMinus1 x0 x0; fastTailCall loop
            end
            allocateL1
)";
  const auto show = [](const char* what) { return std::string("putConstant ") + what + " x0; call g0 1\n"; };
  const std::string count = "putConstant 5000000 x0; fastCall loop\n";
  const std::string nested =
      std::string("shallowGuard outerElse; createCond innerElse; lastClause; clause\n") + "%s; ask\n" +
      show("innerCommitted") + "branch innerDone\ninnerElse: " + show("innerElse") +
      "innerDone: shallowThen\n" + show("outerCommitted") + "branch done\nouterElse: " + show("outerElse");
  const auto withClause = [&](const std::string& clause) {
    std::string text = nested;
    return text.replace(text.find("%s"), 2, clause);
  };
  const std::pair<std::string, std::string> programs[] = {
      {"shallowGuard else; " + show("'in guard'") +
           "putConstant 0 x1; callBI Cell.new x1 x2; move x2 y0; putConstant 1 x1; callBI Cell.assign x2 "
           "x1\n" +
           count + "shallowThen; " + show("committed") + "branch done\nelse: " + show("otherwise"),
       "in guard\ncommitted\n"},
      {withClause(count), "innerCommitted\nouterCommitted\n"},
      // Another thread binds X to a after 50 ms.
      {"createVariable y0; thread guard\n"
       "putConstant 50 x0; callBI Time.delay x0; move y0 x1; putConstant a x2; unify x1 x2; return\n"
       "guard: move y0 x1\n" +
           withClause("getLiteral a x1"),
       "innerCommitted\nouterCommitted\n"},
      {"putConstant 1 x1; putConstant 0 x2; shallowGuard else; testLT x1 x2 x3 else; shallowThen\n" +
           show("committed") + "branch done\nelse: " + show("inelse") + count,
       "inelse\n"}};
  const TempDirectory folder;
  for (const auto& [code, shown] : programs) {
    const std::string application =
        saveApplication(folder / "guard.qxf", {"System.showInfo", "Application.exit"},
                        loop + code + "\ndone: " + show("after") + "putConstant 0 x0; call g1 1");
    for (const bool stress : {false, true}) {
      const ProgramResult result =
          runProgram({QX_HOME "/bin/qxengine", application}, "",
                     {.environment = {"QXHOME", stress ? "QX_GC_STRESS=1" : "QX_GC_STRESS"},
                      .patience = TestPatience / 3});
      EXPECT_EQ(result.output, shown + "after\n") << code;
      EXPECT_EQ(result.errors, "") << code;
      EXPECT_EQ(result.status, 0) << code;
    }
  }
}
