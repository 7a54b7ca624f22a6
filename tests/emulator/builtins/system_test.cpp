// The builtins that print, end the process and switch the machine's services.
#include <fcntl.h>
#include <unistd.h>

#include "support/config.h"
#include "tests/emulator/builtins/builtin_test.h"

namespace {

using System = BuiltinTest;

// A depth and width of 2 cut f(g(h(i)) b c) to f(g(h(,,,)) b ,,,): two levels below the top are
// written out, and the third field gives way to the dots.
TEST_F(System, PrintsValuesAndTextsToTheirStreams) {
  config.printDepth = config.printWidth = 2;
  config.standalone = false;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  call("System.print", "'a b'");
  call("System.show", "f(g(h(i)) b c)");
  call("System.showInfo", "nil");
  call("System.printInfo", "~1#Late#Bytes");
  // The call before has stopped at Late, so its text is complete only once this binding lets it go
  // on: "~1", the blank and "abc".
  bind("Late", "\" \"");
  call("System.printError", "'#'");
  call("System.showError", "a#1.5");
  // Inside a pair nil counts as the empty text and adds nothing to the expected output, whereas
  // showInfo of a bare nil has written the word.
  call("System.printInfo", "'#'#nil");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "'a b'f(g(h(,,,)) b ,,,)\nnil\n~1 abc");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\x11#\x11"
            "a1.5\n");
}

TEST_F(System, AFailedWriteRaisesUnlessNothingCouldReportIt) {
  // This redirects the standard streams for good, so it runs in the child process of EXPECT_EXIT.
  // With stderr alone on the full device the failed write must raise. With stdout there too the
  // same failure must pass as "ok". Either miss gives exit code 1.
  const auto writeToFullDevice = [&] {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDERR_FILENO);
    const bool hasRaised = call("System.showError", "a").starts_with("error(kernel(writeFailed ");
    dup2(full, STDOUT_FILENO);
    _exit(hasRaised && call("System.show", "a") == "ok" ? 0 : 1);
  };
  EXPECT_EXIT(writeToFullDevice(), testing::ExitedWithCode(0), "");
}

TEST_F(System, ExitEndsTheProcessWithTheCode) {
  EXPECT_EXIT(call("Application.exit", "42"), testing::ExitedWithCode(42), "");
}

TEST_F(System, CollectsOnRequestAndKeepsTheNamesOfVariables) {
  call("Value.nameVariable", "X 'Named'");
  const uint32_t generation = heap.generation;
  EXPECT_EQ(call("System.gcDo"), "ok");
  EXPECT_NE(heap.generation, generation);
  EXPECT_EQ(call("System.printName", "X"), "'Named'");
}

TEST_F(System, TheProfilerIsSwitchedReadAndReset) {
  // Procedures that earlier tests of this process have run are still in the table.
  call("Profile.reset");
  call("Profile.mode", "true");
  run("proc measured/0\nprofileProc; return\nend\nfastCall measured; fastCall measured");
  EXPECT_THAT(call("Profile.getInfo"), testing::ContainsRegex("calls:2 .* name:measured"));
  EXPECT_TRUE(machine.profiling);
  call("Profile.mode", "_");
  EXPECT_FALSE(machine.profiling);
  call("Profile.reset");
  EXPECT_EQ(call("Profile.getInfo"), "nil");
}

}  // namespace
