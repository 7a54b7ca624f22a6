/*
 * Starts programs through posix_spawnp and answers questions about processes: when one ends, what
 * its status means, where this one's executable lies. A start gives the child's pid, or -1 with
 * errno set. Once the caller has waited for the child, exitStatusOf turns the wait status into one
 * number.
 */
#include "common/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

int spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const SpawnOptions& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input >= 0) posix_spawn_file_actions_adddup2(&actions, options.input, STDIN_FILENO);
  if (options.output >= 0) posix_spawn_file_actions_adddup2(&actions, options.output, STDOUT_FILENO);
  if (options.error >= 0) posix_spawn_file_actions_adddup2(&actions, options.error, STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigfillset(&signals);
  // Ignored signals would otherwise stay ignored in the new program, and blocked ones blocked, as
  // when the caller is a thread of startBackgroundThread.
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                            (options.detached ? POSIX_SPAWN_SETSID : 0));

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers borrow the strings of `arguments`, which outlive the call.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int failure = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure == 0) return pid;
  // posix_spawnp returns its error code; storing it after the clean-up keeps those calls from
  // overwriting it.
  errno = failure;
  return -1;
}

int openExitNotice(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int exitStatusOf(int waitStatus) {
  constexpr int FirstSignalStatus = 128;
  // Death by SIGKILL, signal 9, gives 137, as in a shell.
  return WIFSIGNALED(waitStatus) ? FirstSignalStatus + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

std::string ownExecutablePath() {
  char path[PATH_MAX];
  // readlink adds no terminator, so its length marks the end; a failure gives an empty path.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return {path, length > 0 ? static_cast<size_t>(length) : 0};
}

// Has to run before other files are opened: one that landed on a closed number 1 would receive
// whatever is printed.
void reserveStandardDescriptors() {
  // Each open takes the lowest free number, which is the one just found closed.
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(standard, F_GETFD) < 0 && open("/dev/null", O_RDWR) < 0) return;
  }
}
