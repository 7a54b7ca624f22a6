// One space of numbers for everything that can be read, written and closed.
//
// Files and sockets go by the host's own descriptor. The standard input is 200000, which 0 also names, and
// pipes take the numbers above it. A number that this layer did not give out is a bad descriptor, so a
// program cannot reach the emulator's private ones. All of them are closed on exec.
//
// Any thread may call these. Failures follow os/errors.h.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>

inline constexpr int StandardInput = 200000;
inline constexpr int StandardOutput = 1;
inline constexpr int StandardError = 2;

constexpr int osMapStdin(int fd) { return fd == 0 ? StandardInput : fd; }

enum class IoDirection { Read, Write };

// 1 when a read or write would not wait, which includes the end of the input and errors; 0 when it would.
// Files and the standard outputs are always ready.
int osIsReady(int fd, IoDirection direction);

// Gives the count, which is 0 at the end of the input. A pipe never waits (see `osWouldBlock`); a socket
// waits unless it was made non-blocking.
ptrdiff_t osRead(int fd, void* buffer, size_t size);

// Gives the count. Neither a pipe nor a socket waits, so the count may be short (see also `osWouldBlock`).
ptrdiff_t osWrite(int fd, const void* bytes, size_t size);

// `osWrite` for several pieces in one system call. It looks at the first 1024 of them.
struct IoPiece {
  const void* bytes;
  size_t size;
};
ptrdiff_t osWriteGathered(int fd, std::span<const IoPiece> pieces);

// Writes everything, waiting where it must, and gives `size`.
ptrdiff_t osWriteAll(int fd, const void* bytes, size_t size);

// The standard input is never closed. A closed standard output keeps its host descriptor, on the null
// device, so that no file opened later receives what the emulator prints.
int osClose(int fd);

struct Pipe {
  int readEnd;
  int writeEnd;
};
std::optional<Pipe> osPipe();

// Takes over one end of a host pipe, makes it non-blocking and gives it a number.
int osWrapHandle(int native);

// A host descriptor of its own for the same open file, for a library that will close it itself.
int osDuplicateNative(int fd);

// `fgets` with the timer held.
char* osFgets(char* buffer, int size, std::FILE* file);

// Closes a descriptor at the end of a scope, leaving the last error as it was.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd = -1) : fd_(fd) {}
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(other.release()) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~OwnedDescriptor() { reset(); }

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  void reset(int fd = -1);
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};
