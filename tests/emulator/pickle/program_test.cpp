// Pickles that pass between real programs.

#include <gmock/gmock.h>

#include "pickle/pickle.h"
#include "pickle/pickle_file.h"
#include "tests/emulator/pickle/pickle_test.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"

namespace {

using PickleProgram = PickleTest;

const std::string Emulator = QX_HOME "/platform/win32-i486/emulator.exe";
const std::string Assembler = QX_HOME "/bin/pickleasm";

// Runs a program with the input on its standard input and returns what it printed. A nonzero
// status is recorded with EXPECT, so the test fails with the program's error text but still goes
// on with the output it got.
std::string filter(const std::vector<std::string>& command, const std::string& input) {
  const ProgramResult result = runProgram(command, input);
  EXPECT_EQ(result.status, 0) << result.errors;
  return result.output;
}

TEST_F(PickleProgram, EveryInstructionSurvivesTheRoundTripThroughText) {
  const std::string text = "S:'1#5'" + everyInstructionText();
  const std::string binary = filter({Assembler}, text);
  // The text put before the pickle has to be skipped and must leave no trace in the printout,
  // because assembling that printout has to give the bare binary again.
  const std::string printed = filter({Emulator, "--pickle2text"}, "a header" + binary);
  EXPECT_EQ(filter({Assembler}, printed), binary);
  // The assembler's own text form is compared after assembling it again, not as text, so the two
  // printers may lay out their text differently as long as the same bytes result.
  EXPECT_EQ(filter({Assembler}, filter({Assembler, "--textmode"}, printed)), binary);
  EXPECT_EQ(filter({Assembler}, filter({Assembler, "--textmode"}, text)), binary);
}

TEST_F(PickleProgram, TheFilterReportsWhatItCannotRead) {
  const ProgramResult result = runProgram({Emulator, "--pickle2text"}, "plain text");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_THAT(result.errors, testing::HasSubstr("Exception: error(dp(generic 'bytesource:empty'"));
}

// The filter reads a pipe a byte at a time and a file in blocks, and either stops looking for the marker
// where no header can reach.
TEST_F(PickleProgram, TheFilterFindsTheMarkerWithinTheBoundOfAHeader) {
  const TempDirectory folder;
  const std::string body = filter({Emulator, "--pickle2text"}, assembleFile("D:ATOM t:_ S:a"));
  // The first three lengths make the pickle start just before offset 4096 or right at it. The last
  // two are the longest header that is accepted and one byte more.
  for (const size_t length :
       {size_t{4090}, size_t{4094}, size_t{4096}, MaxPickleHeaderBytes, MaxPickleHeaderBytes + 1}) {
    const std::string file = folder.write("file", std::string(length, 'h') + assembleFile("D:ATOM t:_ S:a"));
    const bool fits = length <= MaxPickleHeaderBytes;
    for (const bool fromFile : {false, true}) {
      // After the -c script, sh fills $0 with the emulator and $1 with the file. The exec replaces
      // the shell, so the status is the emulator's own.
      const ProgramResult result =
          fromFile ? runProgram({"sh", "-c", "exec \"$0\" --pickle2text <\"$1\"", Emulator, file})
                   : runProgram({Emulator, "--pickle2text"}, readFile(file));
      EXPECT_EQ(result.status, fits ? 0 : 1) << length << fromFile;
      EXPECT_EQ(result.output, fits ? body : "") << length << fromFile;
      if (!fits) {
        EXPECT_THAT(result.errors, testing::HasSubstr("'bytesource:empty'")) << fromFile;
      }
    }
  }
  // This input never ends and never holds a marker, so only the bound on the header lets the
  // filter give up and report an error.
  const ProgramResult endless = runProgram({"sh", "-c", "exec \"$0\" --pickle2text </dev/zero", Emulator}, "",
                                           {.patience = std::chrono::seconds(10)});
  EXPECT_EQ(endless.status, 1);
  EXPECT_THAT(endless.errors, testing::HasSubstr("'bytesource:empty'"));
}

TEST_F(PickleProgram, AClosureRunsInAnotherProcessAfterACollection) {
  const TempDirectory folder;
  saveToFile(makeRichClosure(), folder / "closure.qxf", {.level = 1});
  // It loads the closure, collects, loads it again, and shows whether the two are one and what the call
  // gives.
  const std::string application =
      saveApplication(folder / "main.qxf", {"Pickle.load", "System.gcDo", "System.show"}, R"(
      allocateL3
      putConstant 'closure.qxf' x0; createVariableMove y0 x1; call g0 2
      call g1 0
      putConstant 'closure.qxf' x0; createVariableMove y1 x1; call g0 2
      createVariableMove y2 x0; call y0 1
      move y0 x1; move y1 x2; callBI Value.'==' x1 x2 x1
      putList x0; setValue x1; setValue y2
      deAllocateL3; tailCall g2 1)");
  // The program loads 'closure.qxf' by its bare name, which is why it has to run in the folder
  // where the closure was saved.
  const ProgramResult result =
      runProgram({QX_HOME "/bin/qxengine", application}, "",
                 {.environment = {"QXHOME", "QX_GC_STRESS=1"}, .directory = folder.path()});
  // The head is the result of comparing the closure loaded before the collection with the one
  // loaded after it, and the tail is what the call of the first one bound to y2.
  EXPECT_EQ(result.output, "true|result(hidden hello 7)\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
