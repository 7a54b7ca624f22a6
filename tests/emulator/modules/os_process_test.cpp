// The module OS: processes, signals, time and random numbers; and how a real emulator ends.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "builtins/packed_strings.h"
#include "gmock/gmock.h"
#include "os/signals.h"
#include "tests/emulator/modules/os_test.h"
#include "tests/support/host/child_process.h"

namespace {

class OsProcess : public OsTest {
 protected:
  std::string readToEnd() {
    std::string all;
    for (std::string more; !(more = read("From")).empty();) all += more;
    return all;
  }
};

TEST_F(OsProcess, AMegabyteGoesThroughCatWhileAnotherThreadReads) {
  std::mt19937 random(1);
  std::string data(1 << 20, 0);
  for (char& byte : data) byte = static_cast<char>(random());
  define("Data", makeByteString(data));
  startPiped("cat nil");
  EXPECT_GT(qx_smallIntValue(term("From")), 200000);

  spawn(R"(
          putConstant To x0; putConstant Data x1
    more: callBI OS.write x0 x1 x2; testRecord x2 suspend 3 done; inlineDot x2 3 x1; branch more
    done: callBI OS.close x0)");
  spawn(R"(
          putConstant From x0; putConstant 5000 x1; putConstant Echo x2
    more: createVariable x3; createVariable x4; callBI OS.read x0 x1 x2 x3 x4; move x3 x2; testNumber x4 0 more
          getLiteral nil x2; putConstant Ended x0; getLiteral yes x0)");
  ASSERT_TRUE(runUntil([&] { return qx_isDetermined(term("Ended")); }, 60'000));
  EXPECT_TRUE(textOf("Echo") == data);
}

TEST_F(OsProcess, AChildHoldsNoPipeOfAnother) {
  startPiped("cat nil");
  define("CatFrom", term("From"));
  define("CatTo", term("To"));
  startPiped("sleep [100]");
  call("OS.close", "CatTo");
  EXPECT_EQ(read("CatFrom"), "");
  EXPECT_EQ(call("OS.kill", "Pid 'SIGTERM'"), "0");
}

TEST_F(OsProcess, ArgumentsAreJoinedAndSplitAgain) {
  const std::string script =
      directory.writeScript("my script", R"(printf '[%s]' "$@"; printf ' on stderr' >&2)");
  define("Command", qx_makeString('"' + script + '"'));
  define("Awkward", qx_makeString(R"(a\\\b d"e f"g h)"));
  startPiped("Command [Awkward nil '\"\"' x#~1 '$HOME;']");
  EXPECT_EQ(readToEnd(), R"([a\\\b][de fg][h][][x-1][$HOME;] on stderr)");

  const auto limit = [&](const char* text) {
    return show(std::string("system(system(limitInternal \"") + text + "\"))");
  };
  define("Most", qx_makeIntList(97));
  startPiped("echo Most");
  EXPECT_THAT(readToEnd(), testing::EndsWith(" 96 97\n"));
  EXPECT_EQ(call("OS.pipe", "echo 0|Most"), limit("too many arguments for pipe"));
  define("Half", qx_makeString(std::string(5000, 'x')));
  EXPECT_EQ(call("OS.exec", "echo [Half Half] true"), limit("virtual string too long"));
}

TEST_F(OsProcess, ChildrenSeeTheEnvironmentAndCanBeKilled) {
  call("OS.putEnv", "'QX_STATUS' 7");
  EXPECT_EQ(call("OS.system", "'exit $QX_STATUS'"), "7");
  EXPECT_EQ(call("OS.system", "'kill -KILL $$'"), "137");

  let("Pid", "OS.exec", "sleep [100] false");
  EXPECT_EQ(call("OS.kill", "Pid 'SIGKILL'"), "~1");
  EXPECT_EQ(call("OS.kill", "Pid 'SIGTERM'"), "0");
  EXPECT_TRUE(eventually([&] { return !isRunning(qx_smallIntValue(term("Pid"))); }));

  EXPECT_EQ(call("OS.getPID"), std::to_string(getpid()));
  EXPECT_EQ(call("OS.setpgid", "0 0"), "~1");
  EXPECT_EQ(call("OS.wait"), "0#0");
}

TEST_F(OsProcess, ASignalCallsItsProcedureInANewThread) {
  initSignals();
  define("Handler", procedure(1, "putConstant Caught x1; unify x0 x1; return"));
  EXPECT_EQ(call("OS.signal", "'SIGTERM' Handler"), "ok");
  define("Handler", atoms::nil);
  collect();
  raise(SIGHUP);
  runUntilIdle();
  EXPECT_EQ(show("Caught"), "'SIGTERM'");

  call("OS.signal", "'SIGTERM' ignore");
  EXPECT_EQ(call("OS.kill", "0 'SIGTERM'"), "0");
  call("OS.signal", "'SIGTERM' default");
  EXPECT_EXIT(call("OS.kill", "0 'SIGTERM'"), testing::ExitedWithCode(1), "");
}

TEST_F(OsProcess, RandomNumbersAndTheHostsDescriptionAreThePlatforms) {
  call("OS.srand", "1");
  for (const char* expected : {"41", "18467", "6334"}) EXPECT_EQ(call("OS.rand"), expected);
  EXPECT_EQ(call("OS.randLimits"), "0#32767");
  call("OS.uName");
  bind("Out",
       R"(utsname(machine:"unknown" nodename:Node release:"unknown" sysname:"WIN32" version:"unknown"))");
  EXPECT_EQ(textOf("Node") + "\n", runProgram({"uname", "-n"}).output);
}

TEST_F(OsProcess, TheDateIsBrokenDownAsInC) {
  call("OS.putEnv", "'TZ' 'EAST-5'");
  for (const auto& [builtin, offset] : {std::pair{"OS.gmTime", 0}, {"OS.localTime", 5 * 3600}}) {
    const std::time_t before = std::stol(call("OS.time"));
    let("Time", builtin);
    const auto field = [&](const char* name) {
      return qx_smallIntValue(qx_recordField(term("Time"), term(name)));
    };
    std::tm parts{};
    parts.tm_year = field("year"), parts.tm_mon = field("mon"), parts.tm_mday = field("mDay");
    parts.tm_hour = field("hour"), parts.tm_min = field("min"), parts.tm_sec = field("sec");
    const std::time_t moment = timegm(&parts) - offset;
    EXPECT_TRUE(before <= moment && moment <= std::time(nullptr)) << show("Time");
    EXPECT_EQ(std::tuple(field("wDay"), field("yDay"), field("isDst")),
              std::tuple(parts.tm_wday, parts.tm_yday, 0));
  }
}

// A real emulator, whose application starts a child, prints both process ids, and waits for ever.
class RealEmulator : public OsTest {
 protected:
  void start(std::vector<std::string> command, std::vector<std::string> environment) {
    command.push_back(saveApplication(directory / "app.qxf", {"OS.pipe", "OS.getPID", "System.showInfo"}, R"(
        allocateL2; putConstant sleep x0; putConstant [300] x1; createVariableMove y0 x2; createVariable x3; call g0 4
        createVariableMove y1 x0; call g1 1
        putRecord '#' 3 x0; setValue y1; setConstant ' '; setValue y0; call g2 1
        createVariable x0; callBI Value.wait x0; deAllocateL2)"));
    environment.emplace_back("QXHOME=" QX_HOME);
    process.emplace(command, ChildOptions{.environment = environment});
    std::istringstream(process->readLine()) >> emulator >> child;
    ASSERT_TRUE(isRunning(emulator) && isRunning(child));
  }
  void startWatching(int parent) {
    start({QX_HOME "/platform/win32-i486/emulator.exe", "-u"}, {"QXPPID=" + std::to_string(parent)});
  }

  // The emulator leaves its children alone when the watchdog ends it.
  void killOrphan() const {
    ASSERT_TRUE(isRunning(child));
    kill(child, SIGKILL);
  }

  std::optional<ChildProcess> process;
  int emulator = 0;
  int child = 0;
};

// The processor time of a process so far, in nanoseconds.
int64_t processorTime(int pid) {
  clockid_t clock{};
  timespec time{};
  EXPECT_EQ(clock_getcpuclockid(pid, &clock) | clock_gettime(clock, &time), 0);
  return time.tv_sec * 1'000'000'000 + time.tv_nsec;
}

TEST_F(RealEmulator, SleepsWhileIdleSurvivesAnInterruptAndTakesItsChildWithIt) {
  ASSERT_NO_FATAL_FAILURE(startWatching(getpid()));
  process->signal(SIGINT);
  EXPECT_EQ(process->readUntil("exit ****\n"),
            "*** Error handler entered ****\n*** Error handler exit ****\n");
  const int64_t before = processorTime(emulator);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(processorTime(emulator) - before, 10'000'000);

  process->signal(SIGTERM);
  EXPECT_EQ(process->wait().status, 1);
  EXPECT_TRUE(eventually([&] { return !isRunning(child); }));
}

// Whether the process catches SIGTERM by now, which the emulator does from early in its start.
bool catchesTerminate(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) return std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1;
  }
  return false;
}

// Both wait inside one builtin: the filter to read a pickle's body from a pipe that stays open, the program
// for a command to end.
TEST_F(OsProcess, ATerminatingSignalEndsTheEmulatorWhateverBuiltinRuns) {
  const std::string emulator = QX_HOME "/platform/win32-i486/emulator.exe";
  const std::string application = saveApplication(directory / "app.qxf", {"OS.system", "System.showInfo"}, R"(
        putConstant ready x0; call g1 1
        putConstant 'sleep 5' x0; createVariable x1; call g0 2)");
  for (const bool filtering : {true, false}) {
    ChildProcess process(filtering ? std::vector<std::string>{emulator, "--pickle2text"}
                                   : std::vector<std::string>{emulator, "-init", application},
                         {.environment = {"QXHOME=" QX_HOME}, .patience = std::chrono::seconds(10)});
    if (filtering) {
      process.write("\2\2\2\0\0\0\0");
      ASSERT_TRUE(eventually([&] { return catchesTerminate(process.pid()); }));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else {
      ASSERT_EQ(process.readLine(), "ready");
    }
    const auto sent = std::chrono::steady_clock::now();
    process.signal(SIGTERM);
    EXPECT_EQ(process.wait().status, 1) << filtering;
    // The emulator gives itself half a second; the rest is room for a loaded machine, and still far less than
    // the command's own time.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2)) << filtering;
  }
}

// A handler of the program's own runs between threads, once the builtin is done.
TEST_F(OsProcess, AProgramsOwnHandlerOfATerminatingSignalWaitsForTheBuiltin) {
  const std::string application = saveApplication(
      directory / "app.qxf", {"OS.signal", "OS.system", "System.showInfo", "Application.exit"}, R"(
        proc handler/1 x1 (g3)
          putConstant 7 x0; tailCall g0 1
        end
        putConstant 'SIGTERM' x0; call g0 2
        putConstant ready x0; call g2 1
        putConstant 'sleep 2' x0; createVariable x1; call g1 2
        putConstant done x0; call g2 1
        createVariable x0; callBI Value.wait x0)");
  ChildProcess process({QX_HOME "/platform/win32-i486/emulator.exe", "-init", application},
                       {.environment = {"QXHOME=" QX_HOME}, .patience = std::chrono::seconds(10)});
  ASSERT_EQ(process.readLine(), "ready");
  process.signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(isRunning(process.pid()));
  const ProgramResult finished = process.wait();
  EXPECT_EQ(finished.status, 7);
  EXPECT_EQ(finished.output, "done\n");
}

TEST_F(RealEmulator, EndsWithTheProcessThatItWatches) {
  const ChildProcess parent({"sleep", "300"});
  ASSERT_NO_FATAL_FAILURE(startWatching(parent.pid()));
  parent.signal(SIGKILL);
  EXPECT_EQ(process->wait().status, 0);
  killOrphan();
}

TEST_F(RealEmulator, EndsWithItsLauncher) {
  ASSERT_NO_FATAL_FAILURE(start({QX_HOME "/bin/qxengine"}, {"QXEMULATOR"}));
  EXPECT_EQ(getsid(emulator), emulator);
  process->signal(SIGINT);
  EXPECT_TRUE(eventually([&] { return !isRunning(emulator); }));
  killOrphan();
}

}  // namespace
