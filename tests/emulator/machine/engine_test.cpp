#include "tests/emulator/machine/programs.h"
#include "tests/support/machine/machine_test.h"

namespace {

using Engine = MachineTest;

const std::string Factorial = R"(
  proc factorial/1
          testNumber x0 0 more; putConstant 1 x0; funReturn x0
  more:   allocateL1; move x0 y0; inlineMinus1 x0 x0; fastCall factorial; getReturn x1
          move y0 x0; callBI Number.'*' x0 x1 x0; funReturn x0
  end
)";

TEST_F(Engine, ProgramsGiveTheirKnownAnswersHoweverOftenTheyYield) {
  const std::pair<std::string, const char*> programs[] = {
      {Fib + "putConstant 30 x0; fastCall fib; getReturn x0", "832040"},
      {Tak + "putConstant 24 x0; putConstant 16 x1; putConstant 8 x2; fastCall tak; getReturn x0", "9"},
      {Factorial + "putConstant 25 x0; fastCall factorial; getReturn x0", "15511210043330985984000000"},
      {NaiveReverse +
           "allocateL1; putConstant [1 2 3 4 5] x0; createVariableMove y0 x1; fastCall nrev; move y0 x0",
       "[5 4 3 2 1]"}};
  for (const bool yielding : {false, true}) {
    yieldAtEveryCheckPoint(yielding);
    for (const auto& [code, answer] : programs) EXPECT_EQ(evaluate(code), answer);
  }
}

}  // namespace
