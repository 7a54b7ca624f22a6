/*
 * Tests how the machine shares time among threads and wakes them through locks, alarms, timer
 * ticks, descriptors and poll tasks, and how it ends when nothing catches an exception. Several
 * scripts send letters to one port, and the letters read back show the order in which the threads
 * ran. Tests within the process drive the scheduler by hand, slice by slice or until it is idle.
 * Those of start-up and of error handlers run the emulator as a child process and check its exit
 * status and output. The statistics are checked through captured standard output.
 */
#include "scheduler/scheduler.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <cstring>

#include "machine/statistics.h"
#include "os/clock.h"
#include "os/descriptors.h"
#include "os/timer.h"
#include "pickle/pickle.h"
#include "scheduler/alarms.h"
#include "scheduler/io_handlers.h"
#include "scheduler/time_slice.h"
#include "support/config.h"
#include "terms/list.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"
#include "tests/support/machine/machine_test.h"

namespace {

// Threads note what they do by sending to a port.
class Scheduler : public MachineTest {
 protected:
  Scheduler() {
    // The stream of the port is bound to Notes and the port itself comes back in Out. Port keeps
    // it under a name of its own, because a later call puts its own result in Out.
    call("Port.new", "Notes");
    define("Port", term("Out"));
  }

  // Overwrites x8 and x9, so a script must keep nothing there. The line breaks at both ends let it
  // stand between other pieces of a script, as after a label.
  static std::string note(const std::string& what) {
    return "\nputConstant Port x8; putConstant " + what + " x9; callBI Port.send x8 x9\n";
  }

  // Reads up to the undetermined tail of the stream and makes that tail the new Notes. So a second
  // call gives only what was sent since the first, and text that a failed comparison has read is
  // gone.
  std::string notes() {
    std::string text;
    TermWord rest = term("Notes");
    for (; qx_isPair(rest); rest = qx_follow(qx_tail(rest))) text += show(qx_head(rest));
    define("Notes", rest);
    return text;
  }
};

TEST_F(Scheduler, PrioritiesAreMixedByTheirRatios) {
  // With two high slices to one middle one, h, i and m run as him, him and so on. With three
  // middle slices to one low one, every fourth turn that high threads leave goes to l:
  // himhimhimhil.
  config.highPriorityRatio = 2;
  config.mediumPriorityRatio = 3;
  const std::pair<std::string, const char*> cases[] = {{"mno", "mnomnomnomno"},
                                                       {"him", "himhimhimhim"},
                                                       {"ml", "mmmlmmmlmmml"},
                                                       {"hm", "hhhhhhhhhhhh"},
                                                       {"himl", "himhimhimhil"}};
  for (const auto& [threads, order] : cases) {
    for (const char name : threads) {
      // The letters h and i sort before l and are high, while m, n and o are middle.
      const Priority priority = name < 'l' ? Priority::High : name == 'l' ? Priority::Low : Priority::Middle;
      // Each thread gives up its slice right after its note, so one slice yields one letter.
      spawn("again:" + note({name}) + "callBI Thread.this x0; callBI Thread.preempt x0; branch again",
            priority);
    }
    for (int slice = 0; slice < 12; ++slice) runNextThread();
    // The threads loop forever, so they are dropped from the queues before the next case spawns
    // its own.
    machine.readyQueues.init();
    EXPECT_EQ(notes(), order);
  }
}

TEST_F(Scheduler, LocksGoInArrivalOrderAreReenteredAndAreReleasedByUnwinding) {
  call("Lock.new");
  define("L", term("Out"));
  // The return ends the locked section and goes on at the label. The text stops just after that
  // label, so whatever is appended runs with the lock released.
  const auto locked = [](const std::string& label, const std::string& body) {
    return "putConstant L x0; lockThread " + label + " x0;" + body + "; return\n" + label + ": ";
  };
  // Takes L twice, notes a, leaves the inner section and then waits for Go with the outer one
  // still held. It never returns from that one: only the exception gives the lock up.
  spawn(locked("outer", locked("inner", note("a")) +
                            "putConstant Go x0; callBI Value.wait x0; callBI Exception.raise x0"));
  spawn(locked("done", note("b")));
  define("Quitter", qx_makeVariable());
  // Publishes its own thread as Quitter before it queues for the lock, so that the test can raise
  // an exception in it while it waits. Its place in the queue must then be skipped.
  spawn("callBI Thread.this x0; putConstant Quitter x1; unify x0 x1;" + locked("done", note("never")));
  spawn(locked("done", note("c")) + locked("again", note("d")));
  runUntilIdle();
  EXPECT_EQ(notes(), "a");
  // Three threads are queued at the lock here, and the queue has to survive the collection in its
  // order.
  collect();
  EXPECT_EQ(call("Thread.injectException", "Quitter quit"), "quit");
  // Lets the holder raise stop. Unwinding frees L, and the waiters follow as they came: b, then c
  // without the thread that quit, then d, which takes the lock afresh.
  bind("Go", "stop");
  EXPECT_EQ(raised(), "stop");
  EXPECT_EQ(notes(), "bcd");
}

TEST_F(Scheduler, AlarmsFireInTheOrderOfTheirTimes) {
  for (const auto& [ms, name] : {std::pair{60'000, "a"}, {30'000, "b"}, {90'000, "c"}}) {
    // A fresh variable for each round. The thread of an earlier round still waits for the variable
    // that its own code was given.
    define("Alarm", qx_makeVariable());
    run("putConstant Alarm x0; callBI Value.wait x0;" + note(name));
    qx_queueAlarm(ms, term("Alarm"), names::unit);
  }
  collect();
  // At 61 seconds the alarms for 30 and 60 seconds are both due, and b must come before a although
  // it was queued later. The one for 90 seconds has to wait for the next skip, to 91.
  skipWallClock(61'000);
  tick();
  runUntilIdle();
  EXPECT_EQ(notes(), "ba");
  skipWallClock(30'000);
  EXPECT_TRUE(runUntil([&] { return notes() == "c"; }));
}

TEST_F(Scheduler, TheRealTimerPreemptsAnEndlessThreadAndAnIdleMachineSleeps) {
  setManualTicks(false);
  osSetAlarmTimer(TimerTickMs);
  // The thread calls itself without end and never gives up its slice, so runNextThread returns
  // only because the real timer preempts it. Only then can handleStatusFlags see to the alarm that
  // binds Fired.
  spawn("proc spin/0; fastTailCall spin; end; fastTailCall spin");
  qx_queueAlarm(50, term("Fired"), names::unit);
  for (; !qx_isDetermined(term("Fired")); handleStatusFlags()) runNextThread();
  // The spinning thread is still runnable and would keep the machine from being idle below.
  machine.readyQueues.init();

  run("putConstant Later x0; callBI Value.wait x0");
  qx_queueAlarm(500, term("Later"), names::unit);
  const int64_t startMs = wallClockMs();
  const int64_t startCpuMs = userTimeMs() + systemTimeMs();
  waitForWork();
  EXPECT_GE(wallClockMs() - startMs, 450);
  // A loop that polled the clock would use about 500 ms of processor time here, while a sleep uses
  // almost none.
  EXPECT_LT(userTimeMs() + systemTimeMs() - startCpuMs, 100);
}

TEST_F(Scheduler, AllWaitersOfADescriptorAreWokenAndAHandlerStaysUntilItIsDone) {
  const auto pipe = osPipe();
  ASSERT_TRUE(pipe);
  int calls = 0;
  // The handler returns true, which means done, on its third call only, and counts its calls
  // through the pointer to calls.
  registerIoHandler(
      pipe->readEnd, IoDirection::Read,
      [](int, void* count) -> int { return ++*static_cast<int*>(count) == 3; }, &calls);
  ioSelect(pipe->readEnd, IoDirection::Read, term("A"), term("a"));
  ioSelect(pipe->readEnd, IoDirection::Read, term("B"), term("b"));
  collect();
  // Nothing has been written yet, so this round must leave both waiters unbound.
  waitOnce(1);
  EXPECT_EQ(show("A#B"), "_#_");
  // The byte is never read, so the descriptor stays readable in all five rounds. The handler is
  // still called three times only, since it is removed once it is done.
  osWrite(pipe->writeEnd, "x", 1);
  for (int round = 0; round < 5; ++round) waitOnce(1);
  EXPECT_EQ(show("A#B"), "a#b");
  EXPECT_EQ(calls, 3);
  osClose(pipe->readEnd);
  osClose(pipe->writeEnd);
}

TEST_F(Scheduler, APollTaskThatAsksForAnotherRoundHoldsBackTheLaterOnes) {
  // Static, because a lambda converted to a plain function pointer cannot capture a local
  // variable.
  static std::string runs;
  const PollFunction always = [](int64_t, void*) { return true; };
  // Returns false only when its letter is the first in runs, which asks for another round. So the
  // first round runs a alone, and the second runs a again and then b: aab.
  const PollFunction note = [](int64_t, void* name) {
    return (runs += *static_cast<char*>(name)).size() != 1;
  };
  char names[] = "ab";
  for (char& name : std::span(names, 2)) machine.addPollTask(&name, always, note);
  tick();
  handleStatusFlags();
  handleStatusFlags();
  EXPECT_EQ(runs, "aab");
  // The tasks hold pointers into the local array, so they must be removed before it goes out of
  // scope.
  for (char& name : std::span(names, 2)) EXPECT_TRUE(machine.removePollTask(&name, always));
}

TEST_F(Scheduler, WithoutAHandlerAnUncaughtExceptionIsPrinted) {
  // With the handler cleared, the machine itself writes the report to standard error.
  machine.exceptionHandler = 0;
  testing::internal::CaptureStderr();
  run("putConstant oops(1) x0; callBI Exception.raise x0");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exception raise:\n   oops(1)\n");
}

// A machine that cannot start its init functor has nothing to do, while an application's exception is its
// own.
TEST_F(Scheduler, AnInitFunctorThatCannotBeLoadedEndsTheEmulator) {
  const TempDirectory directory;
  const std::string emulator = QX_HOME "/platform/win32-i486/emulator.exe";
  // This file loads without error, but its record has no feature apply, so the start fails only
  // when that is selected. The other files fail earlier, while they are opened or read.
  ASSERT_EQ(saveToFile(term("init(notApply:unit)"), directory / "applyless.qxf"), StatusProceed);
  const std::pair<std::vector<std::string>, const char*> failures[] = {
      {{emulator, "-init", directory / "missing.qxf"}, "'No such file or directory'"},
      {{emulator, "-init", directory.write("damaged.qxf", "\2\2\2\1\2\3\4 no body")}, "'bytesource:crc'"},
      {{emulator, "-init", directory / "applyless.qxf"}, "kernel('.' init(notApply:unit) apply)"},
      {{"env", "QXINIT=" + directory / "missing.qxf", QX_HOME "/bin/qxengine", directory / "applyless.qxf"},
       "'No such file or directory'"},
  };
  for (const auto& [command, reason] : failures) {
    const ProgramResult finished = runProgram(command, "", {.environment = {"QXHOME"}});
    EXPECT_EQ(finished.status, 1) << command.back();
    // The launcher passes on all that the emulator writes as its own output.
    EXPECT_THAT(finished.output + finished.errors,
                testing::AllOf(testing::HasSubstr("Exception raise:\n   "), testing::HasSubstr(reason)));
  }

  // The first thread raises as soon as it has begun the application, which ends later by itself.
  const std::string application = saveApplication(directory / "raises.qxf", {"Application.exit"}, R"(
      thread later; putConstant 100 x0; callBI Time.delay x0; putConstant 42 x0; call g0 1; return
      later: putConstant oops x0; callBI Exception.raise x0)");
  const ProgramResult finished =
      runProgram({emulator, "-init", application}, "", {.environment = {"QXHOME"}});
  // The status is the one that the application passes to Application.exit, its import g0. The
  // exception in the other thread is reported but does not end the program.
  EXPECT_EQ(finished.status, 42);
  EXPECT_THAT(finished.errors, testing::HasSubstr("Exception raise:\n   oops\n"));
}

// The installed init functor reports an uncaught exception with System.showError, which raises when the
// standard error cannot be written and the standard output can: then the report itself is uncaught.
TEST_F(Scheduler, AnErrorHandlerIsNotEnteredAgainWithWhatItRaised) {
  const TempDirectory directory;
  const std::string application =
      saveApplication(directory / "app.qxf", {"System.showError"}, "putConstant 'to stderr' x0; call g0 1");
  int gone[2];
  ASSERT_EQ(pipe(gone), 0);
  // Without a reader, whatever is written to gone[1] fails. The write end stays open until all
  // cases have run, since the shell of each child duplicates it by its number.
  close(gone[0]);
  struct Case {
    std::string redirections;
    int status;
    const char* output;
  };
  const Case cases[] = {
      // Each failed report writes a newline to the standard output before it raises.
      {"2>/dev/full", 1, "\n\n"},
      {"2>&" + std::to_string(gone[1]), 1, "\n\n"},
      {">/dev/full", 0, ""},
      {">/dev/full 2>/dev/full", 0, ""},
  };
  for (const auto& [redirections, status, output] : cases) {
    // The shell sets up the redirections and then replaces itself by the emulator, so the status
    // is the emulator's own. The words after the script become $0, $1 and $2.
    const ProgramResult finished = runProgram(
        {"sh", "-c", "exec \"$0\" -init \"$1\" -u \"$2\" " + redirections,
         QX_HOME "/platform/win32-i486/emulator.exe", QX_HOME "/share/Init.qxf", "file:" + application},
        "", {.environment = {"QXHOME"}, .patience = std::chrono::seconds(10)});
    EXPECT_EQ(finished.status, status) << redirections;
    EXPECT_EQ(finished.output, output) << redirections;
  }
  close(gone[1]);

  // A handler that fails in its own way ends the machine too, and what it raised is printed. So does one that
  // fails in a thread that it has started for its report, where each report would start another.
  const char* const handlers[] = {
      "putConstant again x0; callBI Exception.raise x0",
      "thread goesOn; putConstant again x0; callBI Exception.raise x0\n        goesOn: return",
  };
  for (const char* handler : handlers) {
    // Puts the procedure in x1 and the name of the property in x0, so that g0, the imported
    // Property.put, installs the handler before oops is raised.
    const std::string init = saveApplication(directory / "init.qxf", {"Property.put"}, std::string(R"(
      proc handler/1 x1
        )") + handler + R"(
      end
      putConstant 'errors.handler' x0; call g0 2
      putConstant oops x0; callBI Exception.raise x0)");
    const ProgramResult finished =
        runProgram({QX_HOME "/platform/win32-i486/emulator.exe", "-init", init}, "",
                   {.environment = {"QXHOME"}, .patience = std::chrono::seconds(10)});
    EXPECT_EQ(finished.status, 1) << handler;
    EXPECT_THAT(finished.errors, testing::HasSubstr("Exception raise:\n   again\n")) << handler;
  }
}

TEST(Statistics, TimesAndSizesChangeTheirUnits) {
  testing::internal::CaptureStdout();
  // Seconds begin at 1000 ms, but larger units of size at multiples of 1024: 1023 stays in bytes
  // and 1024 becomes 1.0 kB.
  for (const int ms : {999, 1000, 61234}) qx_printMs(stdout, "|", ms);
  for (const int bytes : {1023, 1024, 1048576}) qx_printSize(stdout, "|", bytes);
  // A whole of zero prints 0 instead of dividing by it.
  qx_printPercent(stdout, "|", 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "|999 ms|1.000 sec|61.234 sec|1023 B|1.0 kB|1.0 MB|0");
}

// The run time that an idle message shows, in milliseconds: that since the end of the last idle wait, whether
// or not the messages were on then.
TEST_F(Scheduler, TheIdleMessageShowsTheRunTimeSinceTheLastIdleWait) {
  // Reading the clock is a system call, so the loop mostly counts.
  const auto burn = [](int64_t ms) {
    // Measures user time and not the wall clock, so the full amount is used even when other
    // processes hold the processor.
    for (const int64_t end = userTimeMs() + ms; userTimeMs() < end;) {
      // Volatile keeps the compiler from removing a loop that has no other effect.
      volatile int count = 0;
      while (count < 100'000) count = count + 1;
    }
  };
  // Gives the shown run time in milliseconds, whichever unit was printed: 203 ms gives 203, and
  // 1.250 sec gives 1250. It leaves the messages switched on, and its own idle wait starts the
  // count over for the next measurement.
  const auto shownRunTime = [] {
    config.showIdleMessages = true;
    testing::internal::CaptureStdout();
    qx_statsIdle(stdout);
    qx_statsRunning(stdout);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_THAT(text, testing::StartsWith("idle  r: ")) << text;
    const double number = std::stod(text.substr(std::strlen("idle  r: ")));
    return text.find(" sec,") == std::string::npos ? number : number * 1000;
  };
  constexpr int BusyMs = 200;
  config.showIdleMessages = false;
  burn(BusyMs);
  qx_statsIdle(stdout);
  qx_statsRunning(stdout);
  // The silent idle wait came after the burn, so those 200 ms must no longer show.
  EXPECT_LT(shownRunTime(), BusyMs);

  config.showIdleMessages = false;
  qx_statsRunning(stdout);
  burn(BusyMs);
  EXPECT_GE(shownRunTime(), BusyMs);

  // What the handlers of an idle wait run counts as well.
  qx_statsIdle(stdout);
  // This time is used between qx_statsIdle and qx_statsRunning. It can show afterwards only if the
  // count starts over when the wait begins and not when it ends.
  burn(BusyMs);
  qx_statsRunning(stdout);
  EXPECT_GE(shownRunTime(), BusyMs);
}

// An empty name of an init file names none, even where the home has one.
TEST(StartUp, ABadCommandLineGivesItsMessageAndTheUsage) {
  const TempDirectory home;
  home.write("share/Init.qxf", "");
  const std::string withHome = "QXHOME=" + home.path();
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "No init file found.\nusage: "},
      {{"-init", ""}, "No init file found.\nusage: "},
      {{withHome, "QXINIT="}, "No init file found.\nusage: "},
      {{withHome, "-init", ""}, "No init file found.\nusage: "},
      {{"-x", "1a"}, "Unknown option '-x'.\nusage: "},
      {{"-d", "-u"}, "Option '-u' requires argument.\nusage: "}};
  // Copies each case, because the loop below removes the settings from the front of the options.
  for (auto [options, message] : cases) {
    // These -u options are env's own and clear both variables, so a setting in the tester's
    // environment cannot supply an init file. A -u in a case comes after the program and is the
    // emulator's.
    std::vector<std::string> command = {"env", "-u", "QXHOME", "-u", "QXINIT"};
    // The settings go before the program, its options after it.
    while (!options.empty() && options.front().find('=') != std::string::npos) {
      command.push_back(options.front());
      options.erase(options.begin());
    }
    command.push_back(QX_HOME "/platform/win32-i486/emulator.exe");
    command.insert(command.end(), options.begin(), options.end());
    const auto finished = runProgram(command);
    EXPECT_EQ(finished.status, 1);
    EXPECT_THAT(finished.errors, testing::HasSubstr(message));
  }
}

}  // namespace
