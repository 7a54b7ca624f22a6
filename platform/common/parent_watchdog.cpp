#include "common/parent_watchdog.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/background_thread.h"
#include "common/process.h"

namespace {

constexpr char ParentVariable[] = "QXPPID";
constexpr int ProbeIntervalMs = 200;

struct Watch {
  int pid;
  int exitNotice;  // Negative where the kernel has none to give; the process is then probed.
  void (*report)(const char* message);
};

bool processExists(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

void awaitParent(void* argument) {
  const Watch watch = *static_cast<const Watch*>(argument);
  const bool probing = watch.exitNotice < 0;
  pollfd notice{watch.exitNotice, POLLIN, 0};
  int result = 0;
  while (result == 0 || (result < 0 && errno == EINTR)) {
    result = poll(&notice, 1, probing ? ProbeIntervalMs : -1);
    if (probing ? !processExists(watch.pid) : (notice.revents & POLLIN) != 0) _exit(0);
  }
  char message[100];
  std::snprintf(message, sizeof message, "WaitForSingleObject(0x%x) failed: %d (error=%d)", watch.exitNotice,
                result, result < 0 ? errno : EBADF);
  watch.report(message);
}

}  // namespace

std::optional<int> namedParent() {
  const char* text = std::getenv(ParentVariable);
  if (!text) return std::nullopt;
  return std::atoi(text);
}

void nameSelfAsParent() { setenv(ParentVariable, std::to_string(getpid()).c_str(), 1); }

void watchParent(int pid, void (*report)(const char* message)) {
  if (pid > 0 && processExists(pid)) {
    // A process watches one parent. The watching thread only reads this: its first free would have made it
    // an arena of the allocator's own, which costs more than the rest of its start.
    static Watch watch;
    watch = {pid, openExitNotice(pid), report};
    if (startBackgroundThread(awaitParent, &watch)) return;
    close(watch.exitNotice);
  }
  report(("OpenProcess(" + std::to_string(pid) + ") failed").c_str());
}
