#include "os/signals.h"

#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "common/background_thread.h"
#include "os/lifecycle.h"
#include "os/posix.h"
#include "os/status_word.h"
#include "support/diagnostics.h"

namespace {

constexpr char SegvMessage[] = "**** segmentation violation ****\n";
constexpr char BusErrorMessage[] = "**** bus error ****\n";

constinit SignalEntry signalTable[] = {
    {SignalInterrupt, "SIGINT", errorHandlerBanner}, {SignalTerminate, "SIGTERM", exitOnSignal},
    {SignalInterrupt, "SIGUSR1", exitOnSignal},      {SignalSegmentation, "SIGSEGV", segvHandler},
    {SignalArithmetic, "SIGFPE", exitOnSignal},      {SignalTerminate, "SIGHUP", exitOnSignal},
};

template <typename Test>
SignalEntry* firstSignal(Test test) {
  SignalEntry* found = std::find_if(std::begin(signalTable), std::end(signalTable), test);
  return found == std::end(signalTable) ? nullptr : found;
}

SignalEntry* findSignalByNumber(int number) {
  return firstSignal([&](const SignalEntry& entry) { return entry.number == number; });
}

// A signal that ends the machine by default must end it even while a builtin holds the machine's thread, as
// one that reads a long pickle or waits for a command does. So a thread of its own gives the machine's thread
// a while to take such a signal between threads, which ends the machine as usual, and otherwise ends the
// process without it: the children marked for it are killed and the status is the same, but nothing that
// needs the machine's thread, such as the distribution layer's farewell, runs.
constexpr std::chrono::milliseconds ExitGrace{500};
constexpr std::chrono::milliseconds ExitPoll{10};

sem_t exitRequests;
std::atomic<SignalEntry*> exitingSignal{nullptr};

void watchExitRequests(void*) {
  for (;;) {
    while (sem_wait(&exitRequests) != 0) {
    }
    const SignalEntry& signal = *exitingSignal.load();
    const auto served = [&] { return !signal.pending.load() || osHasBegunExit(); };
    for (auto waited = std::chrono::milliseconds{0}; !served() && waited < ExitGrace; waited += ExitPoll) {
      std::this_thread::sleep_for(ExitPoll);
    }
    // The machine's thread may still be writing through the C library's buffers, so they are left alone.
    if (served()) continue;
    killChildrenAtExitFromAnotherThread();
    _exit(1);
  }
}

void startExitWatch() {
  static bool started = false;
  if (std::exchange(started, true)) return;
  sem_init(&exitRequests, 0, 0);
  startBackgroundThread(watchExitRequests, nullptr);
}

void catchHostSignal(int hostSignal) {
  const int savedError = errno;
  const int number = hostSignal == SIGINT ? SignalInterrupt : SignalTerminate;
  signalCatcher(number);
  SignalEntry* entry = findSignalByNumber(number);
  if (entry->pending.load() && entry->action.load() == SignalAction::Default &&
      entry->cHandler == exitOnSignal) {
    exitingSignal.store(entry);
    sem_post(&exitRequests);
  }
  errno = savedError;
}

void catchFault(int hostSignal) {
  if (hostSignal != SIGFPE) qx_reportFault(hostSignal == SIGSEGV ? SegvMessage : BusErrorMessage);
  killChildrenAtExit();
  _exit(1);
}

void installHandler(int hostSignal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigaction(hostSignal, &action, nullptr);
}

void installFaultHandler(int hostSignal) {
  // A sanitizer that got here first has more to say about a crash.
  struct sigaction current {};
  sigaction(hostSignal, nullptr, &current);
  if (current.sa_handler != SIG_DFL) return;

  // The fault may be an overflow of the ordinary stack.
  static char faultStack[64 * 1024];
  stack_t stack{};
  sigaltstack(nullptr, &stack);
  if (stack.ss_flags & SS_DISABLE) {
    stack = {.ss_sp = faultStack, .ss_flags = 0, .ss_size = sizeof faultStack};
    sigaltstack(&stack, nullptr);
  }
  installHandler(hostSignal, catchFault, SA_ONSTACK);
}

void runHandlers(const SignalEntry& signal) {
  switch (signal.action.load()) {
    case SignalAction::Default: signal.cHandler(); break;
    case SignalAction::Ignore: break;
    case SignalAction::CallProcedure:
      if (signal.cHandler != exitOnSignal) signal.cHandler();
      signal.callProcedure(signal);
      break;
  }
}

}  // namespace

void initSignals() {
  for (SignalEntry& entry : signalTable) entry.action.store(SignalAction::Default);
  prepareWakeUp();
  startExitWatch();
  for (const int hostSignal : {SIGINT, SIGTERM, SIGHUP})
    installHandler(hostSignal, catchHostSignal, SA_RESTART);
  for (const int hostSignal : {SIGSEGV, SIGBUS, SIGFPE}) installFaultHandler(hostSignal);
}

void ignoreBrokenPipes() {
  // Unlike SIG_IGN, a handler is not passed on to the commands that `osSystem` runs.
  installHandler(
      SIGPIPE, [](int) {}, SA_RESTART);
}

SignalEntry* findSignal(std::string_view name) {
  return firstSignal([&](const SignalEntry& entry) { return entry.name == name; });
}

int osSignalNumber(std::string_view name) {
  const SignalEntry* entry = findSignal(name);
  return entry ? entry->number : -1;
}

bool osSetSignalCHandler(int number, void (*handler)()) {
  SignalEntry* entry = findSignalByNumber(number);
  if (entry) entry->cHandler = handler;
  return entry != nullptr;
}

bool signalCatcher(int number) {
  SignalEntry* entry = findSignalByNumber(number);
  if (!entry) return false;
  if (entry->action.load() != SignalAction::Ignore) {
    entry->pending.store(true);
    statusWord.set(StatusBit::SignalPending);
    wakeUpIdleWait();
  }
  return true;
}

void runPendingSignals() {
  // First, so that a signal that arrives during the handlers sets it again.
  statusWord.clear(StatusBit::SignalPending);
  for (SignalEntry& entry : signalTable) {
    if (entry.pending.exchange(false)) runHandlers(entry);
  }
}

void ignoreSignal() {}

// An exit that has begun, whose farewell serves the signals too, ends the process itself with its own status.
void exitOnSignal() {
  if (!osHasBegunExit()) qx_fatalExit();
}

void segvHandler() {
  QX_error(SegvMessage);
  qx_fatalExit();
}

void busErrorHandler() {
  QX_error(BusErrorMessage);
  qx_fatalExit();
}
