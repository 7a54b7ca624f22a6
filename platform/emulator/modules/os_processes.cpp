#include "common/identity.h"
#include "machine/thread.h"
#include "modules/os_module.h"
#include "modules/os_support.h"
#include "os/clock.h"
#include "os/lookups.h"
#include "os/processes.h"
#include "os/signals.h"
#include "terms/roots.h"
#include "terms/virtual_string.h"

namespace {

constexpr int MaxArguments = 97;
constexpr size_t MaxCommandLine = 10000;

// The command and the second argument's texts, each followed by a blank. Nothing is quoted: that is left to
// the program, and the line is split again by the platform's rules.
Expected<std::string> commandLine(const std::string& command, const Args& args) {
  constexpr int ListArgument = 1;
  constexpr char ListType[] = "list(VirtualString)";
  const TermWord list = args[ListArgument];
  const ListShape shape = qx_checkList(list);
  ListElements elements(list);
  for (int index = 0; index < shape.length; ++index, ++elements) {
    QX_TRY(requireShape(qx_readVirtualString(*elements, nullptr, ZeroCodes::Accept), ListArgument, ListType));
  }
  QX_TRY(requireShape(shape, ListArgument, ListType));
  if (shape.length > MaxArguments) return raiseLimit("too many arguments for pipe");

  std::string line = command + ' ';
  for (const TermWord element : ListElements(list)) {
    QX_EXPECT(text, osText(element));
    line += text + ' ';
  }
  if (line.size() > MaxCommandLine) return raiseTextTooLong();
  return line;
}

bool isSignalHandler(TermWord term) {
  if (qx_isProcedure(term)) return qx_procArity(qx_constObject(term)) == 1;
  return term == qx_atomFromString("ignore") || term == qx_atomFromString("default");
}

void callSignalProcedure(const SignalEntry& signal) {
  qx_newRunnableThread(machine.rootBoard)
      ->stack->pushCall(signal.procedure, {qx_atomFromString(signal.name)});
}

BuiltinStatus calendarTime(const Args& args, TimeZone zone) {
  QX_TRY(requireToplevel());
  const std::tm time = osCalendarTime(zone);
  return args.result(0, makeNamedRecord("time", {{"hour", qx_makeSmallInt(time.tm_hour)},
                                                 {"isDst", qx_makeSmallInt(time.tm_isdst)},
                                                 {"mDay", qx_makeSmallInt(time.tm_mday)},
                                                 {"min", qx_makeSmallInt(time.tm_min)},
                                                 {"mon", qx_makeSmallInt(time.tm_mon)},
                                                 {"sec", qx_makeSmallInt(time.tm_sec)},
                                                 {"wDay", qx_makeSmallInt(time.tm_wday)},
                                                 {"yDay", qx_makeSmallInt(time.tm_yday)},
                                                 {"year", qx_makeSmallInt(time.tm_year)}}));
}

// The platform's generator, not the host's, so that a seed gives the numbers that programs know.
constexpr int RandomMax = 32767;
uint32_t randomState = 1;

int nextRandom() {
  randomState = randomState * 214013 + 2531011;
  return static_cast<int>(randomState >> 16) & RandomMax;
}

}  // namespace

// OS.pipe(Command Arguments ?Pid ?ReadFd#WriteFd)
BuiltinStatus BIosPipe(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(command, osText(args[0]));
  QX_EXPECT(line, commandLine(command, args));
  const std::optional<PipedChild> child = osSpawnPiped(line);
  if (!child) return raiseOsError("CreatePipe", 0, "Cannot create pipe process.");
  osKillAtExit(child->pid);
  args.intResult(2, child->pid);
  return args.result(3, qx_makeHashPair(qx_intFromLong(child->readFd), qx_intFromLong(child->writeFd)));
}

// OS.exec(Command Arguments KillAtExit ?Pid)
BuiltinStatus BIosExec(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(command, osText(args[0]));
  QX_EXPECT(killAtExit, args.boolean(2));
  QX_EXPECT(line, commandLine(command, args));
  const std::optional<int> pid = osSpawn(line);
  if (!pid) return raiseOsError("exec", 0, "Cannot exec process.");
  if (killAtExit) osKillAtExit(*pid);
  return args.intResult(3, *pid);
}

BuiltinStatus BIosSystem(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(command, toplevelText(args));
  return args.intResult(1, osSystem(command.c_str()));
}

// The platform has no waiting for just any child.
BuiltinStatus BIosWait(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(requireToplevel());
  args.intResult(0, 0);
  return args.intResult(1, 0);
}

BuiltinStatus BIosKill(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(pid, args.intValue(0));
  QX_EXPECT(name, args.atom(1));
  return args.intResult(2, osKill(pid, osSignalNumber(qx_literalPrintName(name))));
}

BuiltinStatus BIosSignal(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(name, args.atom(0));
  QX_EXPECT(handler, args.valueThat(1, isSignalHandler, "unary procedure or 'default' or 'ignore'"));
  SignalEntry* signal = findSignal(qx_literalPrintName(name));
  if (!signal) return raiseTypeError(0, "signal name");
  if (!signal->callProcedure) qx_gcProtect(&signal->procedure);
  signal->callProcedure = callSignalProcedure;
  signal->procedure = handler;
  if (qx_isProcedure(handler)) {
    signal->action = SignalAction::CallProcedure;
  } else {
    signal->action = handler == qx_atomFromString("ignore") ? SignalAction::Ignore : SignalAction::Default;
  }
  return StatusProceed;
}

BuiltinStatus BIosGetPID(TermWord* x, const int* locations) {
  return Args{x, locations}.intResult(0, osGetPid());
}

// The platform has no process groups.
BuiltinStatus BIosSetpgid(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.integer(0).status);
  QX_TRY(args.integer(1).status);
  return args.intResult(2, -1);
}

// Nor has it a database of users.
BuiltinStatus BIosGetpwnam(TermWord* /*x*/, const int* /*locations*/) {
  return raiseException(atoms::system, atoms::system, "limitExternal", {qx_atomFromString("OS.getpwnam")});
}

BuiltinStatus BIosGetEnv(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(name, toplevelText(args));
  const char* value = osGetEnv(name.c_str());
  return args.result(1, value ? qx_makeString(value) : names::false_);
}

BuiltinStatus BIosPutEnv(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(name, toplevelText(args));
  QX_EXPECT(value, osText(args[1]));
  return osSetEnv(name.c_str(), value.c_str()) ? StatusProceed
                                               : raiseOsError("putenv", 0, "OS.putEnv failed.");
}

BuiltinStatus BIosTime(TermWord* x, const int* locations) {
  QX_TRY(requireToplevel());
  return Args{x, locations}.intResult(0, osTime());
}

BuiltinStatus BIosGmTime(TermWord* x, const int* locations) {
  return calendarTime({x, locations}, TimeZone::Utc);
}

BuiltinStatus BIosLocalTime(TermWord* x, const int* locations) {
  return calendarTime({x, locations}, TimeZone::Local);
}

BuiltinStatus BIosRand(TermWord* x, const int* locations) {
  return Args{x, locations}.intResult(0, nextRandom());
}

BuiltinStatus BIosSrand(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(seed, args.integer(0));
  randomState =
      static_cast<uint32_t>(seed == qx_makeSmallInt(0) ? osTime() : qx_clampInt(seed, INT64_MIN, INT64_MAX));
  return StatusProceed;
}

BuiltinStatus BIosRandLimits(TermWord* x, const int* locations) {
  const Args args{x, locations};
  args.intResult(0, 0);
  return args.intResult(1, RandomMax);
}

BuiltinStatus BIosUName(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(requireToplevel());
  const TermWord unknown = qx_makeString("unknown");
  return args.result(0, makeNamedRecord("utsname", {{"machine", unknown},
                                                    {"nodename", qx_makeString(osGetHostName().value_or(""))},
                                                    {"release", unknown},
                                                    {"sysname", qx_makeString(PlatformSystemName)},
                                                    {"version", unknown}}));
}
