// Starting a program and learning how it ended, as the launcher and the emulator both do.
#pragma once

#include <string>
#include <vector>

struct SpawnOptions {
  // The child's standard descriptors. A negative number leaves it the caller's.
  int input = -1;
  int output = -1;
  int error = -1;
  // In a session of its own, the child is out of reach of the terminal and its signals.
  bool detached = false;
};

// Starts `program`, sought in PATH when it has no "/", with no shell and with every signal in its default
// state. `arguments` begins with the program's own name. Gives the process id, or -1 with `errno` set.
int spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const SpawnOptions& options = {});

// A close-on-exec descriptor that becomes readable when the process has ended, or -1.
int openExitNotice(int pid);

// What a shell would report for this answer of `waitpid`: the exit code, or 128 plus the fatal signal.
int exitStatusOf(int waitStatus);

// The absolute path of the running program, or "" when the kernel does not tell.
std::string ownExecutablePath();

// Opens the null device on each standard descriptor that is closed, or the next file opened would take its
// number and receive what is meant for the user.
void reserveStandardDescriptors();
