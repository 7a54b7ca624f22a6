#include "common/background_thread.h"

#include <pthread.h>

#include <csignal>
#include <future>
#include <system_error>
#include <thread>

bool startBackgroundThread(void (*body)(void* argument), void* argument) {
  // A thread starts with its creator's mask, so no signal can slip in before it blocks them itself.
  sigset_t blocked;
  sigset_t previous;
  sigfillset(&blocked);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  // The creator waits until the thread has begun its body. A process that forks soon after, as a test of a
  // crash does, would otherwise copy a thread that is still being set up and may hold a lock of the
  // allocator, which the child then waits for for ever.
  bool started = true;
  try {
    std::promise<void> begun;
    std::future<void> hasBegun = begun.get_future();
    std::thread([begun = std::move(begun), body, argument]() mutable {
      begun.set_value();
      body(argument);
    }).detach();
    hasBegun.wait();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}
