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
