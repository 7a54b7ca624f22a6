#include <gmock/gmock.h>

#include "machine/future.h"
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
      std::string("putConstant 20 x0; shallowGuard else; fastCall loop; shallowThen; ") + counted +
          "; branch done; else: putConstant no x0; done:",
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
  // A shallow guard starts again with the registers that it began with.
  check("",
        "allocateL1; putConstant 5 x2; shallowGuard else; inlinePlus1 x2 x2; move x2 y0; "
        "putConstant 3 x0; fastCall loop; shallowThen; move y0 x0; else:",
        [](const std::string& answer) { EXPECT_EQ(answer, "6"); });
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
