/*
 * Turns user time and heap size into running totals, and prints how far they have moved as
 * messages. An idle report first counts the run time, then prints the growth since the marks and
 * moves the marks up. The two calls around a collection share a start time and a start size, so
 * collections must not nest. Detailed times come from scope objects that add to an account on
 * destruction.
 */
#include "machine/statistics.h"

#include "memory/heap.h"
#include "os/clock.h"
#include "support/config.h"

namespace {

// The idle message tells what has run since the last one, whether or not the ones before were shown.
// The user time up to which the run-time total has been counted.
int64_t countedUntilMs = userTimeMs();
int64_t allocatedKbAtIdle;
int64_t gcStartMs;
int64_t gcStartKb;

// Each call moves the starting point up to now, so calls at both ends of an idle wait count no
// time twice.
void countRunTime() {
  const int64_t nowMs = userTimeMs();
  statistics.runTime.totalMs += nowMs - countedUntilMs;
  countedUntilMs = nowMs;
}

int64_t kilobytesInUse() { return static_cast<int64_t>(qx_heapKilobytesInUse()); }

void printIdleMessage(std::FILE* file, int64_t allocatedKb) {
  const int64_t runMs = statistics.runTime.sinceMark();
  qx_printMs(file, "idle  r: ", runMs);
  if (config.timeDetailed) {
    // Each label closes the percentage before it: shares of 20, 5 and 10 print as " (20%p, 5%c,
    // 10%g)".
    qx_printPercent(file, " (", statistics.propagationTime.sinceMark(), runMs);
    qx_printPercent(file, "%p, ", statistics.copyTime.sinceMark(), runMs);
    qx_printPercent(file, "%c, ", statistics.gcTime.sinceMark(), runMs);
    std::fputs("%g)", file);
  }
  qx_printSize(file, ", h: ", (allocatedKb - allocatedKbAtIdle) * Kilobyte);
  std::fputc('\n', file);
  std::fflush(file);
}

}  // namespace

// The option is read only here, so a change during the object's lifetime has no effect on it.
// account_ is declared first, which lets startMs_ test it.
DetailedTime::DetailedTime(TimeAccount& account)
    : account_(config.timeDetailed ? &account : nullptr), startMs_(account_ ? userTimeMs() : 0) {}

DetailedTime::~DetailedTime() {
  if (account_) account_->totalMs += userTimeMs() - startMs_;
}

void qx_statsIdle(std::FILE* file) {
  countRunTime();
  // A collection leaves this sum unchanged: with 300 kB released and 500 in use, freeing 200 gives
  // 500 and 300.
  const int64_t allocatedKb = statistics.releasedKb + kilobytesInUse();
  if (config.showIdleMessages) printIdleMessage(file, allocatedKb);
  allocatedKbAtIdle = allocatedKb;
  for (TimeAccount* account :
       {&statistics.runTime, &statistics.gcTime, &statistics.copyTime, &statistics.propagationTime}) {
    account->markMs = account->totalMs;
  }
}

void qx_statsRunning(std::FILE* file) {
  if (config.showIdleMessages) {
    std::fputs("running...\n", file);
    std::fflush(file);
  }
  // What ran in the idle wait, its handlers and collections, is run time too.
  countRunTime();
}

void qx_statsGcStart(bool verbose) {
  if (verbose) {
    std::fputs("Heap garbage collection...", stdout);
    std::fflush(stdout);
  }
  gcStartMs = userTimeMs();
  gcStartKb = kilobytesInUse();
}

void qx_statsGcEnd(bool verbose) {
  const int64_t elapsedMs = userTimeMs() - gcStartMs;
  statistics.gcTime.totalMs += elapsedMs;
  statistics.activeKb = kilobytesInUse();
  const int64_t freedKb = gcStartKb - statistics.activeKb;
  statistics.releasedKb += freedKb;
  if (!verbose) return;
  qx_printSize(stdout, " disposed ", freedKb * Kilobyte);
  std::printf(" in %d msec.\n", static_cast<int>(elapsedMs));
  std::fflush(stdout);
}

void qx_printMs(std::FILE* file, const char* label, int64_t ms) {
  // 999 prints as "999 ms" and 1005 as "1.005 sec"; the padding keeps the zeros.
  const auto whole = static_cast<unsigned>(ms);
  if (whole < 1000) {
    std::fprintf(file, "%s%u ms", label, whole);
  } else {
    std::fprintf(file, "%s%u.%03u sec", label, whole / 1000, whole % 1000);
  }
}

void qx_printPercent(std::FILE* file, const char* label, int64_t part, int64_t whole) {
  // The division drops the fraction, so 2 of 3 gives 66. An empty whole gives 0.
  std::fprintf(file, "%s%u", label, whole == 0 ? 0 : static_cast<unsigned>(part * 100 / whole));
}

void qx_printSize(std::FILE* file, const char* label, int64_t bytes) {
  const auto size = static_cast<double>(bytes);
  // Anything below a kilobyte, a negative size included, is printed in bytes.
  if (bytes < Kilobyte) {
    std::fprintf(file, "%s%.0f B", label, size);
  } else if (bytes < Kilobyte * Kilobyte) {
    std::fprintf(file, "%s%.1f kB", label, size / Kilobyte);
  } else {
    std::fprintf(file, "%s%.1f MB", label, size / (Kilobyte * Kilobyte));
  }
}
