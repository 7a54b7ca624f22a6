// The descriptors that the machine waits for, and the one wait that finds the ready ones.
//
// A poll leaves its findings in a ready list, and no further poll is made until `selectReady` has claimed
// that list. So the way from the idle wait through the tick's check to the handlers costs one poll, or two
// when files or foreign descriptors are watched beside ready pipes or sockets, and a poll costs what is
// ready rather than what is watched. A wait that may sleep polls without sleeping for 50 microseconds
// first. Watching and unwatching take constant time; a pipe or a socket takes a system call when it is first
// watched for a direction, and one more when it reports after it has been unwatched. The end of the input and
// errors count as ready.
//
// For the machine's thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "os/descriptors.h"

// Besides the numbers of this layer, a native module may watch host descriptors of its own.
void osWatchFd(int fd, IoDirection direction);
inline void osWatchAccept(int fd) { osWatchFd(fd, IoDirection::Read); }
void osUnwatchFd(int fd, IoDirection direction);
bool osIsWatched(int fd, IoDirection direction);

// `observer` is told of each descriptor that `osClose` closes or that a poll finds closed, once it is no
// longer watched.
void setCloseObserver(void (*observer)(int fd));

// Each of these gives the number of ready pairs of descriptor and direction, or -1 when the poll failed.

// Sleeps until something is ready, a signal has arrived or the time is over. 0 sets no limit.
int osWaitForIo(int64_t timeoutMs);

// Never sleeps, and makes no system call when nothing is watched.
int checkIO();

// Like `checkIO`, and begins a round of `nextReady`.
int selectReady();

struct ReadyDescriptor {
  int fd;
  IoDirection direction;
};

// What the round found, by ascending number and reading before writing, leaving out whatever has been
// unwatched or closed since.
std::optional<ReadyDescriptor> nextReady();
