// What the files of this folder share. Nothing outside os/ includes it.
#pragma once

#include <cerrno>

// Leaves the error for `osLastError` and answers -1.
int failWith(int platformError);

// The platform's number for a value of `errno`.
int fileErrorOf(int hostError);
int socketErrorOf(int hostError);

// Makes a system call, again after an interruption, and records its error when it answers a negative number.
template <typename Call>
auto systemCall(int (*errorOf)(int hostError), Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  if (result < 0) failWith(errorOf(errno));
  return result;
}

template <typename Call>
auto fileCall(Call call) {
  return systemCall(fileErrorOf, call);
}

// False on a download thread, which must leave the timer and the watched descriptors alone.
bool onMachineThread();

// The table of the numbers that the layer gave out. Any thread may use it.
enum class DescriptorKind : unsigned char { None, File, Socket, Pipe, StandardInput };

struct Descriptor {
  DescriptorKind kind = DescriptorKind::None;
  int native = -1;
};

Descriptor findDescriptor(int fd);

// Enters a host descriptor and gives its number. A negative one, from a failed call, passes through.
int enterDescriptor(DescriptorKind kind, int native);

// Stops watching a descriptor that is about to close, and tells the observer.
void forgetDescriptor(int fd);
// For a descriptor closed on another thread: the machine forgets it at its next watch or poll, and the
// observer is not told.
void noteClosedElsewhere(int fd);

// Ends the current or the next `osWaitForIo`. Safe in a signal handler, and effective once prepared.
void prepareWakeUp();
void wakeUpIdleWait();

// Safe in a signal handler on the machine's thread.
void killChildrenAtExit();
// The same from a thread of its own, while the machine's thread may be changing the table of children.
void killChildrenAtExitFromAnotherThread();

// Makes a write to a pipe without a reader fail instead of ending the process.
void ignoreBrokenPipes();
