/*
 * Prepares the operating-system layer once, on the machine's thread, and ends the process after
 * flushing its output.
 */
#include "os/lifecycle.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>

#include "common/parent_watchdog.h"
#include "common/process.h"
#include "os/posix.h"
#include "os/signals.h"
#include "support/diagnostics.h"

namespace {

// Starts as the thread that initialises the statics, so `onMachineThread` has an answer before
// `initOs` runs.
std::thread::id machineThread = std::this_thread::get_id();
std::atomic<bool> exitBegun{false};

void parentWatchdog() {
  if (const std::optional<int> parent = namedParent()) {
    watchParent(*parent, [](const char* message) { QX_warning("%s", message); });
  } else {
    QX_warning("getenv QXPPID failed");
  }
}

}  // namespace

bool onMachineThread() { return std::this_thread::get_id() == machineThread; }

void initOs() {
  static bool started = false;
  if (std::exchange(started, true)) return;
  machineThread = std::this_thread::get_id();
  reserveStandardDescriptors();
  ignoreBrokenPipes();
  prepareWakeUp();
  diagnosticHooks.interrupt = [] { signalCatcher(SignalInterrupt); };
  // An exit hook that was installed earlier is kept.
  if (!diagnosticHooks.exit) diagnosticHooks.exit = osExit;
  // The parent's number must be read from QXPPID before the next call puts this process there.
  parentWatchdog();
  nameSelfAsParent();
}

void osBeginExit() { exitBegun.store(true); }

bool osHasBegunExit() { return exitBegun.load(); }

void osExit(int status) {
  osBeginExit();
  // `_exit` does not flush the C streams, so unwritten output would be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  killChildrenAtExit();
  _exit(status);
}
