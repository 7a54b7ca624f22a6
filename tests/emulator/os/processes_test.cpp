/*
 * Checks how the os layer splits command lines, starts and kills children, runs its tick timer,
 * defers signals and ends the process. An arriving signal only sets a bit in statusWord, and its
 * procedure runs when runPendingSignals is called, so the tests raise first and look at the
 * effects afterwards. Whatever ends or crashes the process runs in the child of EXPECT_EXIT, which
 * reports back through its exit code, its standard error or files in a temporary directory.
 */
#include "os/processes.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "gmock/gmock.h"
#include "os/clock.h"
#include "os/command_line.h"
#include "os/descriptors.h"
#include "os/lifecycle.h"
#include "os/signals.h"
#include "os/status_word.h"
#include "os/timer.h"
#include "os/watch.h"
#include "support/diagnostics.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"

namespace {

using namespace std::chrono_literals;
using testing::ExitedWithCode;
using Words = std::vector<std::string>;

TEST(CommandLine, SplitsByThePlatformsRules) {
  // Backslashes matter only before a quote: pairs are halved, and an odd one left over makes the
  // quote literal. So a\\\"b gives a\"b, while a\\\\"b c" gives a\\b c. The program name is
  // different: in "my dir\" the backslash stays and the quote closes the word.
  const std::pair<const char*, Words> cases[] = {
      {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
      {R"(p "a b c" d e )", {"p", "a b c", "d", "e"}},
      {R"(p a\\\"b c)", {"p", R"(a\"b)", "c"}},
      {R"(p a\\\\"b c" d\)", {"p", R"(a\\b c)", R"(d\)"}},
      {" p\t\"\"   x \"open end", {"p", "", "x", "open end"}},
      {R"("my dir\" \"x)", {R"(my dir\)", "\"x"}},
      {" \t", {}},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(splitCommandLine(line), words) << line;
}

TEST(Processes, OnlyLivingChildrenCanBeKilled) {
  // Really a child of this process, but not started through osSpawn, so osKill has to refuse it.
  const ChildProcess stranger({"sleep", "100"});
  EXPECT_EQ(osKill(stranger.pid(), SignalTerminate), -1);
  EXPECT_FALSE(osSpawn("no-such-program"));
  EXPECT_FALSE(osSpawnPiped(""));

  const int child = osSpawn("sleep 100").value();
  EXPECT_EQ(osKill(child, 9), -1);
  EXPECT_TRUE(isRunning(child));
  EXPECT_EQ(osKill(child, SignalInterrupt), 0);
  // The signal works asynchronously, so the end is polled for. Only then must a second osKill
  // fail.
  EXPECT_TRUE(eventually([&] { return !isRunning(child); }));
  EXPECT_EQ(osKill(child, SignalInterrupt), -1);
  EXPECT_TRUE(isRunning(stranger.pid()));
}

TEST(Processes, SystemReportsHowTheCommandEnded) {
  EXPECT_EQ(osSystem("true"), 0);
  EXPECT_EQ(osSystem("exit 7"), 7);
  // The shell kills itself here. Death by a signal is reported as 128 plus its number: 128 + 9 =
  // 137.
  EXPECT_EQ(osSystem("kill -KILL $$"), 128 + SIGKILL);
}

TEST(Timer, TicksUnlessSuspendedAndParksWhileItIs) {
  resumeTimerThread();  // Unpaired, and so without effect.
  osSetAlarmTimer(TimerTickMs);
  // A tick counts only when the status bit appears and the machine clock has advanced as well.
  const auto ticks = [] {
    const int64_t before = machineClockMs();
    return eventually([&] { return statusWord.take(StatusBit::TimerTick) && machineClockMs() > before; });
  };
  EXPECT_TRUE(ticks());

  suspendTimerThread();
  // Stopping and restarting the alarm during a suspension must not lift the suspension.
  osSetAlarmTimer(0);
  osSetAlarmTimer(TimerTickMs);
  std::this_thread::sleep_for(100ms);
  // The sleep before this lets a tick already under way arrive, so that it is cleared here and not
  // mistaken for a new one.
  statusWord.clearAll();
  const int64_t heldAt = machineClockMs();
  rusage before{};
  rusage after{};
  getrusage(RUSAGE_SELF, &before);
  std::this_thread::sleep_for(300ms);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_FALSE(statusWord.any());
  EXPECT_EQ(machineClockMs(), heldAt);
  // A timer thread that still woke up for its ticks would add a voluntary context switch with each
  // wake. The small allowance covers the sleep of this thread.
  EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 10);

  resumeTimerThread();
  EXPECT_TRUE(ticks());
  setManualTicks(true);
}

TEST(Signals, AreDeferredMergedAndWakeTheIdleWait) {
  static Words calls;
  initSignals();
  SignalEntry& terminate = *findSignal("SIGTERM");
  terminate.callProcedure = [](const SignalEntry& signal) { calls.emplace_back(signal.name); };
  terminate.action = SignalAction::CallProcedure;

  raise(SIGTERM);
  raise(SIGHUP);
  EXPECT_EQ(osWaitForIo(0), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(statusWord.has(StatusBit::SignalPending));
  runPendingSignals();
  EXPECT_EQ(calls, Words{"SIGTERM"});

  // One that comes while the handlers run is served the next time.
  terminate.callProcedure = [](const SignalEntry& signal) {
    calls.emplace_back(signal.name);
    // Sends the signal again from within the second call. The bit must stay set for the next run,
    // whose third call sends nothing more.
    if (calls.size() == 2) osKill(0, SignalTerminate);
  };
  raise(SIGTERM);
  runPendingSignals();
  EXPECT_TRUE(statusWord.has(StatusBit::SignalPending));
  runPendingSignals();
  EXPECT_EQ(calls.size(), 3);

  // Ignored once it is pending, and ignored from the start.
  EXPECT_EQ(osKill(0, SignalTerminate), 0);
  // The action is looked up when the signal is served, so changing it now also drops the one
  // already pending.
  terminate.action = SignalAction::Ignore;
  runPendingSignals();
  raise(SIGTERM);
  EXPECT_FALSE(statusWord.has(StatusBit::SignalPending));
  EXPECT_EQ(calls.size(), 3);
  EXPECT_EQ(osKill(0, 99), -1);
}

TEST(Signals, AnInternalErrorInterruptsAndTheProgramGoesOn) {
  // Only standard error is matched against the pattern, so standard output is joined to it first.
  // Exit code 5 proves that control came back from the error.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        unsetenv("QXPPID");
        initOs();
        QX_error("oops");
        runPendingSignals();
        osExit(5);
      },
      ExitedWithCode(5), "getenv QXPPID failed.*oops.*Error handler entered.*Error handler exit");
}

// Recurses until the stack runs out: the frames hold zeros, so the test on above never stops it.
// Adding frame[1] after the call keeps the compiler from turning the recursion into a loop, and
// volatile keeps the arrays in place.
[[gnu::noinline]] int overflowStack(volatile char* above) {
  volatile char frame[1024] = {};
  return above && *above ? 0 : overflowStack(frame) + frame[1];
}

TEST(Exit, ASignalOrACrashKillsJustTheMarkedChildren) {
  const std::pair<void (*)(), const char*> endings[] = {
      {[] { raise(SIGTERM), runPendingSignals(); }, ""},
      {[] { overflowStack(nullptr); }, R"(Internal Error: .*\*\*\* date: .*\*\*\*\* segmentation violation)"},
      {[] { raise(SIGBUS); }, R"(Internal Error: .*\*\*\* date: .*\*\*\*\* bus error)"},
  };
  for (const auto& [end, message] : endings) {
    const TempDirectory directory;
    const auto run = [&, end = end] {
      std::signal(SIGSEGV, SIG_DFL);
      std::signal(SIGBUS, SIG_DFL);
      initOs();
      initSignals();
      const int marked = osSpawnPiped("sleep 100")->pid;
      osKillAtExit(marked);
      // The child's memory is out of the test's reach, so the process numbers travel through
      // files.
      directory.write("marked", std::to_string(marked));
      // The test's framework waits until every holder of its own pipe has gone.
      close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
      // Started after the descriptors are marked to close on exec. This child outlives its parent,
      // and an inherited end of the framework's pipe would keep EXPECT_EXIT waiting. The marked
      // child may hold one, since it is killed.
      directory.write("spared", std::to_string(osSpawnPiped("sleep 100")->pid));
      end();
    };
    EXPECT_EXIT(run(), ExitedWithCode(1), message);
    EXPECT_TRUE(eventually([&] { return !isRunning(std::stoi(directory.read("marked"))); }));
    const int spared = std::stoi(directory.read("spared"));
    ASSERT_TRUE(isRunning(spared));
    // Nothing else ends this child, so the test does.
    kill(spared, SIGKILL);
  }
}

TEST(Exit, TheEndOfTheWatchedProcessEndsThisOne) {
  // Names the process to watch. initOs must then replace the value with this process's own number,
  // and exit code 2 tells that it did not.
  const auto watch = [](int pid) {
    osSetEnv("QXPPID", std::to_string(pid).c_str());
    initOs();
    if (osGetEnv("QXPPID") != std::to_string(osGetPid())) osExit(2);
  };
  const ChildProcess watched({"sleep", "100"});
  // Code 0 can only come from noticing the death during the sleep; sleeping to the end would give
  // 3. With -1 there is nothing to watch, so a message is written and the process carries on to
  // its own exit.
  EXPECT_EXIT((watch(watched.pid()), watched.signal(SIGKILL), osSleep(60), osExit(3)), ExitedWithCode(0), "");
  EXPECT_EXIT((watch(-1), osExit(3)), ExitedWithCode(3), "OpenProcess\\(-1\\) failed");
}

}  // namespace
