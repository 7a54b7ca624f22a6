// The counters and times that the properties report, and the messages made from them.
#pragma once

#include <cstdint>
#include <cstdio>

// Processor time spent on one activity.
struct TimeAccount {
  int64_t sinceMark() const { return totalMs - markMs; }

  int64_t totalMs = 0;
  int64_t markMs = 0;  // The total at the last idle message.
};

// Adds its own lifetime to an account, while detailed times are asked for.
class DetailedTime {
 public:
  explicit DetailedTime(TimeAccount& account);
  DetailedTime(const DetailedTime&) = delete;
  DetailedTime& operator=(const DetailedTime&) = delete;
  ~DetailedTime();

 private:
  TimeAccount* account_;
  int64_t startMs_;
};

struct Statistics {
  TimeAccount runTime;  // By the processor, outside the idle waits.
  TimeAccount gcTime;
  TimeAccount copyTime;
  TimeAccount propagationTime;
  int64_t idleMs = 0;  // By the wall clock.

  int64_t activeKb = 0;    // In use after the last collection.
  int64_t releasedKb = 0;  // By all collections.

  int64_t fdVariables = 0;
  int64_t propagatorsCreated = 0;
  int64_t propagatorsInvoked = 0;
  int64_t spacesCreated = 0;
  int64_t spacesCloned = 0;
  int64_t spacesCommitted = 0;
  int64_t spacesFailed = 0;
  int64_t spacesSucceeded = 0;
  int64_t threadsCreated = 0;
};

inline Statistics statistics;

// Around an idle wait.
void qx_statsIdle(std::FILE* file);
void qx_statsRunning(std::FILE* file);

// Around a collection.
void qx_statsGcStart(bool verbose);
void qx_statsGcEnd(bool verbose);

void qx_printMs(std::FILE* file, const char* label, int64_t ms);
void qx_printPercent(std::FILE* file, const char* label, int64_t part, int64_t whole);
void qx_printSize(std::FILE* file, const char* label, int64_t bytes);
