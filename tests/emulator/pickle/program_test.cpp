// Pickles that pass between real programs.

#include <gmock/gmock.h>

#include "pickle/pickle.h"
#include "tests/emulator/pickle/pickle_test.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"

namespace {

using PickleProgram = PickleTest;

const std::string Emulator = QX_HOME "/platform/win32-i486/emulator.exe";
const std::string Assembler = QX_HOME "/bin/pickleasm";

std::string filter(const std::vector<std::string>& command, const std::string& input) {
  const ProgramResult result = runProgram(command, input);
  EXPECT_EQ(result.status, 0) << result.errors;
  return result.output;
}

TEST_F(PickleProgram, EveryInstructionSurvivesTheRoundTripThroughText) {
  const std::string text = "S:'1#5'" + everyInstructionText();
  const std::string binary = filter({Assembler}, text);
  const std::string printed = filter({Emulator, "--pickle2text"}, "a header" + binary);
  EXPECT_EQ(filter({Assembler}, printed), binary);
  EXPECT_EQ(filter({Assembler}, filter({Assembler, "--textmode"}, printed)), binary);
  EXPECT_EQ(filter({Assembler}, filter({Assembler, "--textmode"}, text)), binary);
}

TEST_F(PickleProgram, TheFilterReportsWhatItCannotRead) {
  const ProgramResult result = runProgram({Emulator, "--pickle2text"}, "plain text");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_THAT(result.errors, testing::HasSubstr("Exception: error(dp(generic 'bytesource:empty'"));
}

TEST_F(PickleProgram, AClosureRunsInAnotherProcessAfterACollection) {
  const TempDirectory folder;
  saveToFile(makeRichClosure(), folder / "closure.qxf", {.level = 1});
  // It loads the closure, collects, loads it again, and shows whether the two are one and what the call
  // gives.
  const std::string application =
      "D:RECORD t:_ D:LIST t:_ D:ATOM t:_ S:apply D:ATOM t:_ S:nil D:ATOM t:_ S:functor" +
      procedureText(2, R"(
      O:allocateL5
      O:inlineDot I:0 D:ATOM t:_ S:Boot I:0  O:inlineDot I:0 D:ATOM t:_ S:obtain I:0  O:moveXY I:0 I:0
      O:putConstantX D:UNIQUENAME t:true S:true I:0  O:putConstantX D:ATOM t:_ S:System I:1
      O:createVariableMoveY I:1 I:2  O:callY I:0 I:3
      O:putConstantX D:REF T:true I:0  O:putConstantX D:ATOM t:_ S:Pickle I:1
      O:createVariableMoveY I:2 I:2  O:callY I:0 I:3
      O:moveYX I:2 I:0  O:inlineDot I:0 D:ATOM t:_ S:load I:0  O:moveXY I:0 I:0

      O:putConstantX D:ATOM t:path S:'closure.qxf' I:0  O:createVariableMoveY I:2 I:1  O:callY I:0 I:2
      O:moveYX I:1 I:0  O:inlineDot I:0 D:ATOM t:_ S:gcDo I:0  O:callX I:0 I:0
      O:putConstantX D:REF T:path I:0  O:createVariableMoveY I:3 I:1  O:callY I:0 I:2
      O:createVariableMoveY I:4 I:0  O:callY I:2 I:1

      O:moveMoveYXYX I:2 I:2 I:3 I:3  O:callBI D:BUILTIN t:_ S:'Value.\'==\'' I:2 I:1 I:2 I:3 I:2
      O:putListX I:0  O:setValueX I:2  O:setValueY I:4
      O:moveYX I:1 I:1  O:inlineDot I:1 D:ATOM t:_ S:show I:1
      O:deAllocateL5  O:tailCallX I:1 I:1)");
  const ProgramResult result =
      runProgram({QX_HOME "/bin/qxengine", folder.write("main.qxf", assembleFile(application))}, "",
                 {.environment = {"QXHOME"}, .directory = folder.path()});
  EXPECT_EQ(result.output, "true|result(hidden hello 7)\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
