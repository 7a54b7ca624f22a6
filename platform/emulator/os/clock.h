// The machine's clocks. Those in milliseconds never run backwards, whatever is done to the system's date.
#pragma once

#include <cstdint>
#include <ctime>

// Real time since the program started. Alarms run on it.
int64_t wallClockMs();

// Moves the wall clock forward, so that a test of a time-out need not wait for it.
void skipWallClock(int64_t ms);

// The time that the timer's ticks and the idle wait have counted. Poll tasks run on it.
int64_t machineClockMs();
void advanceMachineClock(int64_t ms);

// The processor time of this process.
int64_t userTimeMs();
int64_t systemTimeMs();

// The date: in seconds since 1970, and broken down.
enum class TimeZone { Utc, Local };
int64_t osTime();
std::tm osCalendarTime(TimeZone zone);

// Stops the calling thread.
void osSleep(int seconds);
