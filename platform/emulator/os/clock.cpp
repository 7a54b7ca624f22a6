/*
 * Gives real time from the steady clock plus `skippedMs`, machine time from a counter that callers
 * advance, processor time from `getrusage`, and the date from the system.
 */
#include "os/clock.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int64_t> machineClock{0};
int64_t skippedMs = 0;

// A function, so that static initialisers elsewhere can read the clock as well.
std::chrono::steady_clock::time_point startTime() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}
// Fixes the start during static initialisation, rather than at whatever later call first asks for
// the time.
[[maybe_unused]] const auto startTimeTaken = startTime();

int64_t usageMs(timeval rusage::*field) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // 2 s and 345678 us give 2345; the rest of the millisecond is cut off.
  return (usage.*field).tv_sec * 1000 + (usage.*field).tv_usec / 1000;
}

}  // namespace

int64_t wallClockMs() {
  // Taken before `now()`: if this call is the one that sets the start, the other order could give
  // a negative time.
  const auto start = startTime();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() + skippedMs;
}

void skipWallClock(int64_t ms) { skippedMs += ms; }

int64_t machineClockMs() { return machineClock.load(std::memory_order_relaxed); }
void advanceMachineClock(int64_t ms) { machineClock.fetch_add(ms, std::memory_order_relaxed); }

int64_t userTimeMs() { return usageMs(&rusage::ru_utime); }
int64_t systemTimeMs() { return usageMs(&rusage::ru_stime); }

int64_t osTime() { return std::time(nullptr); }

std::tm osCalendarTime(TimeZone zone) {
  const std::time_t now = osTime();
  std::tm parts{};
  if (zone == TimeZone::Utc) return *gmtime_r(&now, &parts);
  tzset();  // The program may have changed TZ.
  return *localtime_r(&now, &parts);
}

void osSleep(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }
