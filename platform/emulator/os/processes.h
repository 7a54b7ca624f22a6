// Child processes and the environment that they inherit. For the machine's thread only.
//
// A child goes by its real process id. It stays in a table until it has ended and been reaped, and only
// children in that table can be killed: any other id may belong to a stranger.
#pragma once

#include <optional>
#include <string_view>

int osGetPid();

// The value, or null. It is good until the variable is set again.
const char* osGetEnv(const char* name);
bool osSetEnv(const char* name, const char* value);

// Starts the program that the first word names (see os/command_line.h), with the emulator's standard
// descriptors and no shell. A name without "/" is sought beside the emulator, then in PATH.
std::optional<int> osSpawn(std::string_view commandLine);

// The same, with the child's input on one pipe and both its outputs on another.
struct PipedChild {
  int pid;
  int readFd;
  int writeFd;
};
std::optional<PipedChild> osSpawnPiped(std::string_view commandLine);

// Has `osExit` kill the child.
void osKillAtExit(int pid);

// Pid 0 raises a signal of os/signals.h in the emulator itself. A child cannot catch anything: the interrupt
// and terminate signals kill it, and the others fail. Gives 0 or -1.
int osKill(int pid, int signal);

// Runs a shell command and waits. Gives its exit code, 128 plus its fatal signal, or 1 when it did not start.
int osSystem(const char* command);
