#include "common/background_thread.h"

#include <pthread.h>

#include <csignal>
#include <system_error>
#include <thread>

bool startBackgroundThread(void (*body)(void* argument), void* argument) {
  // A thread starts with its creator's mask, so no signal can slip in before it blocks them itself.
  sigset_t blocked;
  sigset_t previous;
  sigfillset(&blocked);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  bool started = true;
  try {
    std::thread(body, argument).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}
