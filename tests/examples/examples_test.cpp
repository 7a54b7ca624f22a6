// The examples, run as a user runs them. An example NAME is tested by adding expected/NAME.txt.

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

#include "tests/support/host/child_process.h"
#include "tests/support/host/private_network.h"
#include "tests/support/host/temp_directory.h"

namespace {

// Under stress the emulator collects between all time slices and makes the old heap unreadable, so that a
// term that its roots miss is found at once.
ProgramResult launch(std::vector<std::string> urlAndArguments, bool stress = false) {
  urlAndArguments.insert(urlAndArguments.begin(), QX_HOME "/bin/qxengine");
  // A name without "=" takes the variable out of the child's environment. QX_GC_STRESS is named in
  // both cases, so a setting in the shell that runs the tests cannot turn stress on unnoticed.
  return runProgram(
      urlAndArguments, "",
      {.environment = {"QXHOME", "QXINIT", "QXEMULATOR", stress ? "QX_GC_STRESS=1" : "QX_GC_STRESS"}});
}

std::string example(const std::string& name) { return QX_HOME "/share/examples/" + name + ".qxf"; }

TEST(Examples, PrintWhatIsExpected) {
  for (const bool stress : {false, true}) {
    for (const auto& expected :
         std::filesystem::directory_iterator(QX_SOURCE_DIR "/tests/examples/expected")) {
      // The stem of the expected file is the name of the example, so a file without such an
      // example makes the test fail.
      const ProgramResult result = launch({example(expected.path().stem())}, stress);
      // An expected file holds the standard output followed by the error output, in that order and
      // not as the two were mixed in time.
      EXPECT_EQ(result.output + result.errors, readFile(expected.path())) << expected << " stress " << stress;
      EXPECT_EQ(result.status, 0) << expected << " stress " << stress;
    }
  }
}

TEST(Examples, ArgumentsArriveIntact) {
  // The empty argument must still count as one, the trailing backslash must not swallow a closing
  // quote, and -- must reach the program instead of ending its options.
  EXPECT_EQ(launch({example("hello"), "two words", "\"quoted\\", "", "--"}).output,
            "Hello, two words!\nHello, \"quoted\\!\nHello, !\nHello, --!\n");
}

TEST(Examples, QueensCountsTheSolutionsOfTheSizeGiven) {
  // The count is the last line, after whatever boards were printed. Size 1 shows its one board, Q,
  // and then 1, while size 2 has no solution.
  const std::pair<const char*, const char*> counts[] = {
      {"1", "Q\n1\n"}, {"2", "0\n"}, {"6", "4\n"}, {"10", "724\n"}};
  for (const auto& [size, ending] : counts) {
    const ProgramResult result = launch({example("queens"), size});
    EXPECT_THAT(result.output, testing::EndsWith(ending)) << size;
    EXPECT_EQ(result.status, 0) << size;
  }
}

// An installation finds itself wherever it lies, so it may be moved as a whole.
TEST(Examples, RunFromAnInstallationThatWasMoved) {
  const TempDirectory folder;
  const ProgramResult installed =
      runProgram({"cmake", "--install", QX_HOME "/..", "--prefix", folder / "installed"}, "");
  ASSERT_EQ(installed.status, 0) << installed.output << installed.errors;
  // After the renaming the path given to cmake no longer exists, so anything that had kept it
  // would fail. The new name has a space to check that too.
  std::filesystem::rename(folder / "installed", folder / "moved home");
  const ProgramResult result = runProgram(
      {folder / "moved home/bin/qxengine", folder / "moved home/share/examples/hello.qxf", "moved"}, "",
      {.environment = {"QXHOME", "QXINIT", "QXEMULATOR"}});
  EXPECT_EQ(result.output + result.errors, "Hello, moved!\n");
  EXPECT_EQ(result.status, 0);
}

// The answering site's ticket is all that the asking one needs.
TEST(Examples, OneSiteAsksAnother) {
  QX_IN_PRIVATE_NETWORK();
  ChildProcess answering({QX_HOME "/bin/qxengine", example("ask")},
                         {.environment = {"QXHOME", "QXINIT", "QXEMULATOR"}});
  std::vector<std::string> ticket = {example("ask")};
  // An empty string is appended before each word is read into it. The read that fails at the end
  // of the line leaves one too many, which is removed below. The example's file and the four words
  // HOST PORT TIME PID make five.
  for (std::istringstream words(answering.readLine()); words >> ticket.emplace_back();) {
  }
  ticket.pop_back();
  ASSERT_EQ(ticket.size(), 5U);
  EXPECT_EQ(ticket[2], "9000");

  ticket.emplace_back("reader");
  EXPECT_EQ(launch(ticket).output, "Hello, reader!\n");
  // Reading this line before the next question shows that the answering site took the name, and it
  // must then stay alive to answer again.
  EXPECT_EQ(answering.readLine(), "Answered reader");
  // Without the optional name the example greets the world.
  ticket.pop_back();
  EXPECT_EQ(launch(ticket).output, "Hello, world!\n");
  EXPECT_EQ(answering.readLine(), "Answered world");
  EXPECT_EQ(launch({example("ask"), "127.0.0.1"}).output, "usage: ask.qxt [HOST PORT TIME PID [NAME]]\n");
}

TEST(Init, PrintsWhatGoesWrongAndExitsWithOne) {
  const TempDirectory folder;
  const auto assembled = [&](const char* name, const char* text) {
    return folder.write(name, runProgram({QX_HOME "/bin/pickleasm"}, text).output);
  };
  // The cases fail one stage after another: no file, a file without a pickle, a pickle whose value
  // is an atom, from which no field apply can be taken, and one whose field apply is Number.abs,
  // which is called and rejects its argument.
  const std::pair<std::string, std::string> cases[] = {
      {folder / "missing", "system(url(load 'No such file or directory'"},
      {folder.write("text", "no pickle"), "error(dp(generic 'bytesource:empty'"},
      {assembled("atom", "S:'1#5' D:ATOM t:_ S:a"), "error(kernel('.' a apply)"},
      {assembled("failing",
                 "S:'1#5' D:RECORD t:_ D:LIST t:_ D:ATOM t:apply S:apply D:ATOM t:_ S:nil D:REF T:apply "
                 "D:BUILTIN t:_ S:'Number.abs'"),
       "error(kernel(type 'Number.abs'"},
  };
  for (const auto& [url, exception] : cases) {
    const ProgramResult result = launch({url});
    // Only the beginning is compared, since each expected text stops within the exception. The
    // report goes to standard output.
    EXPECT_THAT(result.output, testing::StartsWith("Uncaught exception: " + exception));
    EXPECT_EQ(result.status, 1);
  }
}

}  // namespace
