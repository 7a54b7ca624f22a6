#include "scheduler/scheduler.h"

#include "gc/collector.h"
#include "machine/installation.h"
#include "machine/machine.h"
#include "machine/profile.h"
#include "machine/statistics.h"
#include "os/clock.h"
#include "os/signals.h"
#include "os/status_word.h"
#include "os/timer.h"
#include "os/watch.h"
#include "scheduler/alarms.h"
#include "scheduler/io_handlers.h"
#include "scheduler/time_slice.h"

namespace {

bool collectorStress;

// The smaller of two limits, where 0 is none.
int64_t earlier(int64_t a, int64_t b) { return a == 0 || b == 0 ? a + b : std::min(a, b); }

int64_t qx_idleTimeout() { return earlier(qx_msToNextAlarm(), machine.pollTasks.interval()); }

void serveStatusWord() {
  statusWord.clear(StatusBit::TimerTick);
  tickAccounting();
  if (statusWord.has(StatusBit::CollectGarbage)) qx_garbageCollect();
  if (statusWord.take(StatusBit::AlarmDue)) wakeDueAlarms();
  if (statusWord.has(StatusBit::IoReady)) runIoHandlers();
  if (statusWord.has(StatusBit::SignalPending)) runPendingSignals();
  if (statusWord.has(StatusBit::PollTaskReady)) machine.pollTasks.runPollTasks();
}

}  // namespace

void scheduler() {
  for (;;) {
    handleStatusFlags();
    if (machine.readyQueues.isEmpty()) waitForWork();
    runNextThread();
  }
}

void handleStatusFlags() {
  if (collectorStress) [[unlikely]]
    statusWord.set(StatusBit::CollectGarbage);
  if (!statusWord.any()) return;
  qx_leaveAllBoards();
  const TimerPause pause;
  serveStatusWord();
}

void tickAccounting() {
  profilerTick();
  if (machine.sliceTicks > 0 && --machine.sliceTicks == 0) statusWord.set(StatusBit::SliceOver);
  if (qx_alarmDue()) statusWord.set(StatusBit::AlarmDue);
  heapCheck();
  pollIo();
  machine.pollTasks.checkPollTasks();
}

void waitOnce(int64_t limitMs) {
  const int64_t startMs = wallClockMs();
  osWaitForIo(earlier(qx_idleTimeout(), limitMs));
  const int64_t elapsedMs = wallClockMs() - startMs;
  advanceMachineClock(elapsedMs);
  statistics.idleMs += elapsedMs;
  serveStatusWord();
}

void waitForWork() {
  qx_leaveAllBoards();
  qx_statsIdle(stdout);
  {
    const TimerPause pause;
    if (statusWord.any()) serveStatusWord();
    while (machine.readyQueues.isEmpty()) waitOnce();
  }
  qx_statsRunning(stdout);
}

void setCollectorStress(bool on) {
  collectorStress = on;
  qx_poisonReleasedChunks(on);
}
