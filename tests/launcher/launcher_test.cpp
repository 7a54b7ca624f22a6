// The launcher against shell scripts in the emulator's place, which can show exactly what they were given.
#include <csignal>
#include <filesystem>

#include "gmock/gmock.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"

namespace {

using namespace std::string_literals;

constexpr char InstalledLauncher[] = QX_HOME "/bin/qxengine";

class Launcher : public testing::Test {
 protected:
  // Runs the launcher with a script for its emulator.
  ProgramResult launch(const std::string& script, std::vector<std::string> arguments = {"url"}) {
    arguments.insert(arguments.begin(), InstalledLauncher);
    // The script's name contains a space, so each test that uses this also checks that the
    // launcher keeps the emulator's path in one piece. The input is there to show whether any of
    // it gets through.
    return runProgram(arguments, "typed ahead",
                      {.environment = {"QXEMULATOR=" + directory.writeScript("e m", script)}});
  }

  TempDirectory directory;
};

TEST_F(Launcher, PassesAwkwardArgumentsIntactAndNoInput) {
  // The script prints each argument in brackets and then copies its standard input. Nothing after
  // the last bracket means that the text "typed ahead" did not reach it.
  const ProgramResult result =
      launch("printf '[%s]' \"$@\"; cat", {"a \"url\"", "", "two words", "\\\"", "$(x);*"});
  EXPECT_EQ(result.output, R"([-u][a "url"][--][][two words][\"][$(x);*])");
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.status, 0);
}

TEST_F(Launcher, FindsItsInstallationAndSetsTheEnvironment) {
  const std::string home = directory / "my home";
  const std::string platform = home + "/platform/win32-i486";
  // This script prints its own path, the variables it was given, and the difference between QXPPID
  // and its parent's process id, which is 0 if the launcher passed its own id.
  directory.writeScript("my home/platform/win32-i486/emulator.exe",
                        R"(printf '%s\n' "$0" "$QXHOME" "$QXPLATFORM" "$QXPATH" "$PATH" $((QXPPID - PPID)))");
  std::filesystem::create_directory(home + "/bin");
  std::filesystem::copy_file(InstalledLauncher, home + "/bin/qxengine");
  // The link lies outside the installation, so the launcher has to follow it before it looks for
  // its home.
  std::filesystem::create_symlink(home + "/bin/qxengine", directory / "link");
  const auto expected = [&](const std::string& qxPath, const std::string& path) {
    // QXPATH is joined with semicolons and PATH with colons.
    return platform + "/emulator.exe\n" + home + "\nwin32-i486\n" + qxPath + ";" + home + "/share\n" + home +
           "/winbin:" + home + "/bin:" + platform + path + "\n0\n";
  };

  EXPECT_EQ(
      runProgram({directory / "link", "url"}, {}, {.environment = {"QXHOME", "QXPATH", "QXEMULATOR", "PATH"}})
          .output,
      expected(".", ""));
  // The launcher started here lies in another installation, so the home printed must come from
  // QXHOME, whose backslash has to arrive as a slash.
  const ChildOptions given{
      .environment = {"QXHOME=" + directory.path() + "\\my home", "QXPATH=a;b", "QXEMULATOR", "PATH=/p"}};
  EXPECT_EQ(runProgram({InstalledLauncher, "url"}, {}, given).output, expected("a;b", ":/p"));
}

TEST_F(Launcher, RelaysEveryByteOfBothStreamsAndThenTheStatus) {
  const ProgramResult result =
      launch(R"(printf 'a\0b'; printf c >&2; head -c 1000000 /dev/zero; printf end; exit 3)");
  // The c was written to the error stream and still appears between the others in the output, so
  // both streams are relayed into one in the order of writing. The s suffix keeps the zero byte
  // within the literal.
  EXPECT_TRUE(result.output == "a\0bc"s + std::string(1000000, '\0') + "end");
  EXPECT_EQ(result.errors, "Emulator died: Emulator exited abnormally with status: 3\n");
  EXPECT_EQ(result.status, 3);
  // Both streams are closed before the script dies, so the launcher must not take their end for
  // the end of the process. Death by signal 15 gives 128 + 15 = 143.
  EXPECT_EQ(launch("exec >&- 2>&-; sleep 0.1; kill -TERM $$").status, 128 + SIGTERM);
}

TEST_F(Launcher, DoesNotWaitForAProgramThatKeepsThePipeOpen) {
  // The background sleep inherits the output pipe and holds it open for 200 seconds. That the call
  // returns while it still runs shows that the launcher stops at the emulator's end. The test has
  // to kill it itself.
  const int survivor = std::stoi(launch("sleep 200 & echo $!").output);
  ASSERT_TRUE(isRunning(survivor));
  kill(survivor, SIGKILL);
}

TEST_F(Launcher, ReportsWhatKeepsItFromStarting) {
  // With no url the script must not run at all, and "started" would show up in the output if it
  // did.
  const ProgramResult usage = launch("echo started", {});
  EXPECT_EQ(usage.output + usage.errors, "Fatal Error in Qx: usage: qxengine url <args>\n");
  EXPECT_EQ(usage.status, 1);

  const ProgramResult missing =
      runProgram({InstalledLauncher, "u", "a", "b"}, {}, {.environment = {"QXEMULATOR=/no/such"}});
  // The message shows the whole command line with url and arguments quoted, and error 2, which
  // stands for a file that does not exist.
  EXPECT_EQ(missing.errors,
            "Fatal Error in Qx: Cannot run '/no/such -u \"u\" --  \"a\" \"b\"' Qx.\nError = 2.Did you run "
            "setup?\n");
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
