#include "os/timer.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "common/background_thread.h"
#include "os/clock.h"
#include "os/errors.h"
#include "os/posix.h"
#include "os/status_word.h"

namespace {

// Only the machine's thread writes these two.
int suspensions = 0;
bool threadStarted = false;

std::atomic<bool> manualTicks{false};
std::atomic<int> intervalMs{TimerTickMs};
std::atomic<bool> held{false};  // Whether `suspensions` is positive.
std::atomic<int> parked{0};     // An int, since the kernel can wait on one.

// Returns after the next resumption, even if the timer is held again by then. So a machine that goes idle
// thousands of times a second wakes this thread only once an interval.
void park() {
  parked.store(1);
  if (held.load()) parked.wait(1);
  parked.store(0);
}

void runTimer(void*) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs.load(std::memory_order_relaxed)));
    if (held.load()) {
      park();
    } else if (!manualTicks.load()) {
      qx_timerTick();
    }
  }
}

}  // namespace

void qx_timerTick() {
  advanceMachineClock(TimerTickMs);
  statusWord.set(StatusBit::TimerTick);
}

void osSetAlarmTimer(int ms) {
  if (ms == 0) {
    suspendTimerThread();
  } else {
    intervalMs.store(ms, std::memory_order_relaxed);
    resumeTimerThread();
  }
  if (threadStarted || manualTicks.load()) return;
  threadStarted = true;
  if (startBackgroundThread(runTimer, nullptr)) return;
  failWith(OsErrorTryAgain);
  qx_osWarning("osSetAlarmTimer(start thread)");
}

void suspendTimerThread() {
  if (suspensions++ == 0) held.store(true);
}

void resumeTimerThread() {
  if (suspensions == 0 || --suspensions > 0) return;
  held.store(false);
  if (parked.exchange(0)) parked.notify_one();
}

void setManualTicks(bool manual) { manualTicks.store(manual); }

TimerPause::TimerPause() {
  if (onMachineThread()) suspendTimerThread();
}

TimerPause::~TimerPause() {
  if (onMachineThread()) resumeTimerThread();
}
