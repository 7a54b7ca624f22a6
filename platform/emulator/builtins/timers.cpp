// The module Time. Only the top level has alarms.
#include "builtins/args.h"
#include "machine/unify.h"
#include "os/clock.h"
#include "scheduler/alarms.h"

namespace {

BuiltinStatus BIalarm(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(ms, args.intValue(0));
  QX_TRY(requireToplevel());
  if (ms <= 0) return qx_unifyTerms(names::unit, args[1]);
  qx_queueAlarm(ms, args[1], names::unit);
  return StatusProceed;
}

BuiltinStatus BIdelay(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(ms, args.intValue(0));
  QX_TRY(requireToplevel());
  if (ms <= 0) return StatusProceed;
  const TermWord due = qx_makeVariable();
  qx_queueAlarm(ms, due, names::unit);
  // The call is repeated when the alarm has come, and must not wait again.
  args.slot(0) = qx_makeSmallInt(-1);
  return qx_suspendOn(due);
}

// The seconds since the year began.
BuiltinStatus BItime(TermWord* x, const int* locations) {
  const std::tm now = osCalendarTime(TimeZone::Utc);
  return Args{x, locations}.intResult(0,
                                      ((now.tm_yday * 24 + now.tm_hour) * 60 + now.tm_min) * 60 + now.tm_sec);
}

}  // namespace

const BuiltinDescriptor* mod_int_Time() {
  static constexpr BuiltinDescriptor Table[] = {
      {"alarm", 2, 0, BIalarm},
      {"delay", 1, 0, BIdelay},
      {"time", 0, 1, BItime},
      {},
  };
  return Table;
}
