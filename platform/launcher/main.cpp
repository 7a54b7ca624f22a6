// qxengine: runs an application. It prepares the environment that the whole system reads, starts the emulator
// on the application's URL, passes on all that the emulator prints, and ends with the emulator's status.
//
// The emulator runs detached from the terminal and watches the launcher, so whatever ends the launcher ends
// the application too.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/identity.h"
#include "common/parent_watchdog.h"
#include "common/process.h"

namespace {

using Command = std::vector<std::string>;

void report(const char* title, const std::string& text) {
  std::fprintf(stderr, "%s: %s%s", title, text.c_str(), text.ends_with('\n') ? "" : "\n");
}

[[noreturn]] void launcherFatal(const std::string& text) {
  report("Fatal Error in Qx", text);
  std::exit(1);
}

std::string variableOr(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}

void setVariable(const std::string& name, const std::string& value) {
  if (setenv(name.c_str(), value.c_str(), 1) != 0) launcherFatal("setenv " + name + "=" + value + " failed");
}

// The launcher is installed as bin/qxengine under the home directory.
std::string findHome() {
  if (const char* named = std::getenv("QXHOME")) {
    std::string home = named;
    std::replace(home.begin(), home.end(), '\\', '/');
    return home;
  }
  std::string home = ownExecutablePath();
  for (int level = 0; level < 2; ++level) {
    const size_t slash = home.rfind('/');
    if (slash == std::string::npos) {
      launcherFatal("Cannot determine Qx installation directory.\nTry setting QXHOME environment variable.");
    }
    home.resize(slash);
  }
  return home;
}

std::string platformDirectory(const std::string& home) { return home + "/platform/" + PlatformName; }

void prepareEnvironment(const std::string& home) {
  nameSelfAsParent();
  setVariable("QXPLATFORM", PlatformName);
  setVariable("QXHOME", home);
  // QXPATH is read by our own programs, which expect the platform's ";". PATH is read by the host.
  setVariable("QXPATH", variableOr("QXPATH", ".") + ";" + home + "/share");
  // An empty element of PATH would stand for the working directory.
  const std::string path = variableOr("PATH", "");
  setVariable("PATH", home + "/winbin:" + home + "/bin:" + platformDirectory(home) +
                          (path.empty() ? "" : ":") + path);
}

// For messages only: the emulator receives the words as they are.
std::string describe(const Command& command) {
  constexpr size_t FirstApplicationArgument = 4;
  std::string line = command[0] + " -u \"" + command[2] + "\" -- ";
  for (size_t i = FirstApplicationArgument; i < command.size(); ++i) line += " \"" + command[i] + "\"";
  return line;
}

struct Emulator {
  int pid;
  int output;
};

Emulator startEmulator(const Command& command) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) launcherFatal("CreatePipe failed");
  const int noInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int pid = spawnProcess(command[0], command,
                               {.input = noInput, .output = ends[1], .error = ends[1], .detached = true});
  if (pid < 0) {
    const std::string number = std::to_string(errno);
    launcherFatal("Cannot run '" + describe(command) + "' Qx.\nError = " + number + ".Did you run setup?");
  }
  close(noInput);
  close(ends[1]);
  return {pid, ends[0]};
}

void writeOutput(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, size);
    if (written >= 0) {
      bytes += written;
      size -= written;
    } else if (errno == EAGAIN) {
      pollfd output{STDOUT_FILENO, POLLOUT, 0};
      poll(&output, 1, -1);
    } else if (errno != EINTR) {
      launcherFatal(std::string("Cannot write the emulator's output: ") + std::strerror(errno));
    }
  }
}

// Passes on what the pipe holds now, and so never waits for a writer. False when it holds nothing.
bool relayOutput(int pipe) {
  int held = 0;
  if (ioctl(pipe, FIONREAD, &held) != 0 || held == 0) return false;
  std::vector<char> bytes(held);
  writeOutput(bytes.data(), std::max<ssize_t>(read(pipe, bytes.data(), bytes.size()), 0));
  return true;
}

// The pipe does not tell when the emulator has ended: a program that it started may keep the pipe open.
int relayUntilExit(const Emulator& emulator) {
  constexpr int ProbeIntervalMs = 200;  // For a kernel that gives no notice.
  pollfd events[] = {{emulator.output, POLLIN, 0}, {openExitNotice(emulator.pid), POLLIN, 0}};
  auto& [output, notice] = events;
  int waitStatus = 0;
  while (waitpid(emulator.pid, &waitStatus, WNOHANG) == 0) {
    if (poll(events, std::size(events), notice.fd < 0 ? ProbeIntervalMs : -1) <= 0) continue;
    if (output.revents && !relayOutput(emulator.output)) output.fd = -1;
  }
  relayOutput(emulator.output);
  return exitStatusOf(waitStatus);
}

}  // namespace

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  // Were it ignored, as a caller may leave it, the kernel would discard the emulator's status.
  std::signal(SIGCHLD, SIG_DFL);

  const std::string home = findHome();
  prepareEnvironment(home);
  if (argc < 2) launcherFatal("usage: qxengine url <args>\n");

  Command command{variableOr("QXEMULATOR", platformDirectory(home) + "/emulator.exe"), "-u", argv[1], "--"};
  command.insert(command.end(), argv + 2, argv + argc);
  const int status = relayUntilExit(startEmulator(command));
  if (status != 0)
    report("Emulator died", "Emulator exited abnormally with status: " + std::to_string(status));
  return status;
}
