#include "os/processes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/process.h"
#include "os/command_line.h"
#include "os/descriptors.h"
#include "os/posix.h"
#include "os/signals.h"

namespace {

struct Child {
  int pid;
  bool killAtExit;
};

// Only the machine's thread changes the table, and it holds the lock while it does, since the watch of
// terminating signals may read the table from a thread of its own.
std::vector<Child> children;
std::mutex childrenChange;

void reapChildren() {
  // One by one, since the children of a native module are not ours to wait for.
  const std::lock_guard lock(childrenChange);
  std::erase_if(children, [](const Child& child) { return waitpid(child.pid, nullptr, WNOHANG) != 0; });
}

Child* findChild(int pid) {
  const auto found =
      std::find_if(children.begin(), children.end(), [&](Child child) { return child.pid == pid; });
  return found == children.end() ? nullptr : &*found;
}

std::string locateProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string emulator = ownExecutablePath();
  std::string beside = emulator.substr(0, emulator.rfind('/') + 1) + name;
  struct stat status {};
  const bool runnable =
      stat(beside.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(beside.c_str(), X_OK) == 0;
  if (runnable) return beside;
  return name;
}

std::optional<int> startChild(std::string_view commandLine, const SpawnOptions& options) {
  std::vector<std::string> words = splitCommandLine(commandLine);
  if (words.empty()) words.emplace_back();
  reapChildren();
  std::fflush(stdout);
  const int pid = fileCall([&] { return spawnProcess(locateProgram(words[0]), words, options); });
  if (pid < 0) return std::nullopt;
  const std::lock_guard lock(childrenChange);
  children.push_back({pid, false});
  return pid;
}

// A pipe of which the emulator keeps one end. The child's end stays blocking, as programs expect it.
class ChildPipe {
 public:
  explicit ChildPipe(IoDirection ours) {
    int ends[2];
    if (fileCall([&] { return pipe2(ends, O_CLOEXEC); }) < 0) return;
    const bool reading = ours == IoDirection::Read;
    ourEnd.reset(osWrapHandle(ends[reading ? 0 : 1]));
    childEnd = ends[reading ? 1 : 0];
  }
  ~ChildPipe() {
    if (childEnd >= 0) close(childEnd);
  }

  OwnedDescriptor ourEnd;
  int childEnd = -1;
};

}  // namespace

int osGetPid() { return getpid(); }

const char* osGetEnv(const char* name) { return std::getenv(name); }

bool osSetEnv(const char* name, const char* value) {
  return fileCall([&] { return setenv(name, value, 1); }) == 0;
}

std::optional<int> osSpawn(std::string_view commandLine) { return startChild(commandLine, {}); }

std::optional<PipedChild> osSpawnPiped(std::string_view commandLine) {
  ChildPipe output(IoDirection::Read);
  ChildPipe input(IoDirection::Write);
  if (!output.ourEnd || !input.ourEnd) return std::nullopt;
  const std::optional<int> pid =
      startChild(commandLine, {.input = input.childEnd, .output = output.childEnd, .error = output.childEnd});
  if (!pid) return std::nullopt;
  return PipedChild{*pid, output.ourEnd.release(), input.ourEnd.release()};
}

void osKillAtExit(int pid) {
  if (Child* child = findChild(pid)) child->killAtExit = true;
}

void killChildrenAtExit() {
  for (const Child& child : children) {
    if (child.killAtExit) kill(child.pid, SIGKILL);
  }
}

void killChildrenAtExitFromAnotherThread() {
  const std::lock_guard lock(childrenChange);
  killChildrenAtExit();
}

int osKill(int pid, int signal) {
  if (pid == 0) return signalCatcher(signal) ? 0 : -1;
  reapChildren();
  if (!findChild(pid) || (signal != SignalInterrupt && signal != SignalTerminate)) return -1;
  return kill(pid, SIGKILL);
}

int osSystem(const char* command) {
  std::fflush(stdout);
  const int status = std::system(command);
  return status < 0 ? 1 : exitStatusOf(status);
}
