// The tick that preempts threads of the language. A background thread sleeps the interval and then calls
// `qx_timerTick`; it touches nothing else.
//
// Suspensions nest. While there is one, there is no tick, and the thread parks instead of waking for nothing.
// Suspending and resuming cost no system call unless the thread has parked, so the scheduler may do both
// around every wait.
#pragma once

inline constexpr int TimerTickMs = 10;

// Advances the machine clock by one tick and sets `StatusBit::TimerTick`.
void qx_timerTick();

// Starts the thread on the first call. Then 0 suspends it; any other interval is taken and resumes it.
void osSetAlarmTimer(int ms);

void suspendTimerThread();
void resumeTimerThread();  // Does nothing when the timer is not suspended.

// While this is on, the only ticks are the caller's own calls of `qx_timerTick`: for repeatable tests.
void setManualTicks(bool manual);

// Holds the timer for the length of a blocking call. On a background thread it does nothing, since the
// machine keeps running beside that.
class TimerPause {
 public:
  TimerPause();
  ~TimerPause();
  TimerPause(const TimerPause&) = delete;
  TimerPause& operator=(const TimerPause&) = delete;
};
