#include "scheduler/alarms.h"

#include <algorithm>
#include <map>

#include "os/clock.h"
#include "scheduler/io_handlers.h"
#include "terms/roots.h"
#include "terms/tagged.h"

namespace {

// The pairs Variable|Value by their due time. Never destroyed, like the roots in it.
auto& alarms = *new std::multimap<int64_t, Root>;

}  // namespace

void qx_queueAlarm(int64_t ms, TermWord variable, TermWord value) {
  const int64_t due = wallClockMs() + ms;
  alarms.emplace_hint(alarms.lower_bound(due), due, qx_makePair(variable, value));
}

int64_t qx_msToNextAlarm() {
  return alarms.empty() ? 0 : std::max<int64_t>(alarms.begin()->first - wallClockMs(), 1);
}

bool qx_alarmDue() { return !alarms.empty() && alarms.begin()->first <= wallClockMs(); }

void wakeDueAlarms() {
  for (const int64_t now = wallClockMs(); !alarms.empty() && alarms.begin()->first <= now;) {
    const TermWord pair = alarms.begin()->second;
    alarms.erase(alarms.begin());
    unifyPairHandler(pair);
  }
}
