// The launcher with the real emulator, which watches the launcher and ends when it ends.
#include <csignal>

#include "gmock/gmock.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"
#include "tests/support/machine/test_machine.h"

namespace {

TEST(Watchdog, EndingTheLauncherEndsTheEmulator) {
  const TempDirectory folder;
  TestMachine vm;
  // It shows its process id and then waits for ever on a variable that nothing binds.
  const std::string application = vm.saveApplication(folder / "wait.qxf", {"OS.getPID", "System.show"}, R"(
      allocateL1; createVariableMove y0 x0; call g0 1; move y0 x0; call g1 1
      createVariableMove y0 x0; callBI Value.wait x0; deAllocateL1)");
  for (const int signal : {SIGINT, SIGKILL}) {
    ChildProcess launcher({QX_HOME "/bin/qxengine", application},
                          {.environment = {"QXHOME", "QX_GC_STRESS"}});
    const int emulator = std::stoi(launcher.readLine());
    ASSERT_TRUE(isRunning(emulator));
    launcher.signal(signal);
    EXPECT_EQ(launcher.wait().status, 128 + signal);
    EXPECT_TRUE(eventually([&] { return !isRunning(emulator); })) << signal;
    if (isRunning(emulator)) kill(emulator, SIGKILL);
  }
}

}  // namespace
