// Variables that are bound at a time of the wall clock. An alarm cannot be cancelled.
#pragma once

#include "include/qx_types.h"

// Of alarms that are due at the same time, the one queued last fires first.
void qx_queueAlarm(int64_t ms, TermWord variable, TermWord value);

// At least 1, or 0 when there is no alarm.
int64_t qx_msToNextAlarm();
bool qx_alarmDue();
void wakeDueAlarms();
