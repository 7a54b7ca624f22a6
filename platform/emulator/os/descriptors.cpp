/*
 * Turns the numbers that programs hold into host descriptors and carries out their reads, writes,
 * polls and closes. An operation copies its entry out of one table under a mutex and then calls
 * the host without the lock, so a call that waits holds up no other thread's lookup. The entry's
 * kind selects the host call and, through `descriptorCall`, the family of error numbers. Host
 * descriptors come in through `enterDescriptor`, pipe ends by way of `osWrapHandle`, and go out
 * through `osClose`.
 */
#include "os/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

#include "os/errors.h"
#include "os/posix.h"
#include "os/timer.h"
#include "support/diagnostics.h"

namespace {

class DescriptorTable {
 public:
  Descriptor find(int fd) {
    const std::lock_guard lock(mutex_);
    const Descriptor* entry = entryOf(fd);
    return entry ? *entry : Descriptor{};
  }

  // A file or socket keeps its host number, which is also its index in `direct_`, so that vector
  // grows to fit. A pipe's number is independent of its host descriptor.
  int enter(Descriptor descriptor) {
    const std::lock_guard lock(mutex_);
    const int fd = descriptor.kind == DescriptorKind::Pipe ? takePipeNumber() : descriptor.native;
    if (descriptor.kind != DescriptorKind::Pipe && static_cast<size_t>(fd) >= direct_.size()) {
      direct_.resize(fd + 1);
    }
    *entryOf(fd) = descriptor;
    return fd;
  }

  Descriptor remove(int fd) {
    const std::lock_guard lock(mutex_);
    Descriptor* entry = entryOf(fd);
    if (!entry) return {};
    // The kind becomes None below, so a second close of the same number finds no pipe and cannot
    // put the number on the free list twice.
    if (entry->kind == DescriptorKind::Pipe) freePipeNumbers_.push(fd);
    return std::exchange(*entry, {});
  }

 private:
  Descriptor* entryOf(int fd) {
    fd = osMapStdin(fd);
    std::vector<Descriptor>& entries = fd < StandardInput ? direct_ : wrapped_;
    // A negative number becomes a huge index here and fails the bounds check, so it is answered
    // with null like any number beyond the end.
    const size_t index = fd < StandardInput ? fd : fd - StandardInput;
    return index < entries.size() ? &entries[index] : nullptr;
  }

  int takePipeNumber() {
    if (freePipeNumbers_.empty()) {
      wrapped_.emplace_back();
      // The standard input holds slot 0, so the first pipe makes the size 2 and gets 200000 + 2 -
      // 1 = 200001.
      return StandardInput + static_cast<int>(wrapped_.size()) - 1;
    }
    const int fd = freePipeNumbers_.top();
    freePipeNumbers_.pop();
    return fd;
  }

  std::mutex mutex_;
  // Slot 0 is only a filler, because `entryOf` sends 0 to the first slot of `wrapped_`.
  std::vector<Descriptor> direct_{
      {}, {DescriptorKind::File, STDOUT_FILENO}, {DescriptorKind::File, STDERR_FILENO}};
  std::vector<Descriptor> wrapped_{{DescriptorKind::StandardInput, STDIN_FILENO}};
  // The smallest number is on top: after 200003 and 200001 are closed, the next pipe gets 200001.
  std::priority_queue<int, std::vector<int>, std::greater<>> freePipeNumbers_;
};

// Never destroyed: a download may outlive `main`.
DescriptorTable& table() {
  static auto* const instance = new DescriptorTable;
  return *instance;
}

// Makes a call on the host descriptor behind `descriptor`, with the error numbers of its kind.
template <typename Call>
ptrdiff_t descriptorCall(Descriptor descriptor, Call call) {
  if (descriptor.kind == DescriptorKind::None) return failWith(OsErrorBadDescriptor);
  return systemCall(descriptor.kind == DescriptorKind::Socket ? socketErrorOf : fileErrorOf, call);
}

// Gives 1 when ready, 0 when the time runs out and -1 on failure. A timeout of 0 only asks, and -1
// waits without limit.
int awaitReady(Descriptor descriptor, IoDirection direction, int timeoutMs) {
  pollfd request{descriptor.native, static_cast<short>(direction == IoDirection::Read ? POLLIN : POLLOUT), 0};
  const ptrdiff_t count = descriptorCall(descriptor, [&] { return poll(&request, 1, timeoutMs); });
  // `poll` counts a descriptor that is not open as ready and marks it POLLNVAL, so that case has
  // to be turned into a failure here.
  return request.revents & POLLNVAL ? failWith(OsErrorBadDescriptor) : static_cast<int>(count);
}

// The first flag keeps a send from waiting even on a blocking socket; the second turns a lost peer
// into an error instead of a signal.
constexpr int SendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;

int retireStandardOutput(int native) {
  // Buffered text must go out before the switch, or it would end up on the null device.
  std::fflush(native == STDOUT_FILENO ? stdout : stderr);
  const int null = fileCall([] { return open("/dev/null", O_WRONLY | O_CLOEXEC); });
  if (null < 0) return -1;
  // `dup2` replaces the target in one step, so its number is never free for another thread's
  // `open`. It answers 1 or 2 on success, which the last line turns into 0.
  const int result = fileCall([&] { return dup2(null, native); });
  close(null);
  return std::min(result, 0);
}

// For a host descriptor that this layer failed to take over: the caller reports why it failed.
void closeKeepingError(int native) {
  const int error = osLastError();
  close(native);
  failWith(error);
}

}  // namespace

Descriptor findDescriptor(int fd) { return table().find(fd); }

// Owns `native` from here on: when the number is too high for a file or socket, the descriptor is
// closed and the failure reads as too many open ones, 24 for a file and 10024 for a socket.
int enterDescriptor(DescriptorKind kind, int native) {
  if (native < 0) return native;
  if (kind == DescriptorKind::Pipe || native < StandardInput) return table().enter({kind, native});
  // Its number would be taken for a pipe's.
  if (kind == DescriptorKind::Socket) {
    QX_error("registerSocket: %d >= wrappedHDStart(=%d)\n", native, StandardInput);
  }
  close(native);
  return failWith(kind == DescriptorKind::Socket ? socketErrorOf(EMFILE) : fileErrorOf(EMFILE));
}

int osIsReady(int fd, IoDirection direction) {
  const Descriptor descriptor = findDescriptor(fd);
  if (descriptor.kind == DescriptorKind::File) return 1;
  if (descriptor.kind == DescriptorKind::StandardInput && direction == IoDirection::Write) return 1;
  return awaitReady(descriptor, direction, 0);
}

ptrdiff_t osRead(int fd, void* buffer, size_t size) {
  const Descriptor descriptor = findDescriptor(fd);
  return descriptorCall(descriptor, [&] { return read(descriptor.native, buffer, size); });
}

ptrdiff_t osWrite(int fd, const void* bytes, size_t size) {
  const Descriptor descriptor = findDescriptor(fd);
  return descriptorCall(descriptor, [&] {
    return descriptor.kind == DescriptorKind::Socket ? send(descriptor.native, bytes, size, SendFlags)
                                                     : write(descriptor.native, bytes, size);
  });
}

ptrdiff_t osWriteGathered(int fd, std::span<const IoPiece> pieces) {
  iovec vector[IOV_MAX];
  msghdr message{};
  message.msg_iov = vector;
  for (const IoPiece& piece : pieces.first(std::min(pieces.size(), std::size(vector)))) {
    // `msg_iovlen` starts at 0 and serves as the fill index, so it ends as the number of pieces
    // for either call below.
    vector[message.msg_iovlen++] = {const_cast<void*>(piece.bytes), piece.size};
  }
  const Descriptor descriptor = findDescriptor(fd);
  return descriptorCall(descriptor, [&] {
    return descriptor.kind == DescriptorKind::Socket
               ? sendmsg(descriptor.native, &message, SendFlags)
               : writev(descriptor.native, vector, static_cast<int>(message.msg_iovlen));
  });
}

// After a short write it goes on from there: if 4 of 10 bytes were taken, the next call offers 6
// from offset 4. After a failure, the bytes already taken stay written and their count is lost.
ptrdiff_t osWriteAll(int fd, const void* bytes, size_t size) {
  for (size_t written = 0; written < size;) {
    const ptrdiff_t count = osWrite(fd, static_cast<const char*>(bytes) + written, size - written);
    if (count >= 0) {
      written += count;
    } else if (!osWouldBlock() || awaitReady(findDescriptor(fd), IoDirection::Write, -1) < 0) {
      return -1;
    }
  }
  return static_cast<ptrdiff_t>(size);
}

int osClose(int fd) {
  // Watching has to end while the number still names this descriptor. Another thread cannot touch
  // the watch state, so it only leaves a note.
  onMachineThread() ? forgetDescriptor(fd) : noteClosedElsewhere(fd);
  if (osMapStdin(fd) == StandardInput) return 0;
  // The entry goes first: once the host descriptor is closed, another thread may be given its number.
  const Descriptor descriptor = table().remove(fd);
  if (descriptor.native == STDOUT_FILENO || descriptor.native == STDERR_FILENO) {
    return retireStandardOutput(descriptor.native);
  }
  // An interrupted close has released the descriptor all the same, and must not be repeated.
  return static_cast<int>(
      descriptorCall(descriptor, [&] { return close(descriptor.native) == 0 || errno == EINTR ? 0 : -1; }));
}

std::optional<Pipe> osPipe() {
  int ends[2];
  if (fileCall([&] { return pipe2(ends, O_CLOEXEC); }) < 0) return std::nullopt;
  // From here each early return closes this end through the destructor, which also preserves the
  // error that the caller will read.
  OwnedDescriptor readEnd(osWrapHandle(ends[0]));
  if (!readEnd) {
    // `osWrapHandle` has already closed the first end when it fails, so only the second is left.
    closeKeepingError(ends[1]);
    return std::nullopt;
  }
  OwnedDescriptor writeEnd(osWrapHandle(ends[1]));
  if (!writeEnd) return std::nullopt;
  return Pipe{readEnd.release(), writeEnd.release()};
}

int osWrapHandle(int native) {
  // The present flags are read first so that only O_NONBLOCK is added to them.
  if (fileCall([&] { return fcntl(native, F_SETFL, fcntl(native, F_GETFL) | O_NONBLOCK); }) < 0) {
    closeKeepingError(native);
    return -1;
  }
  return enterDescriptor(DescriptorKind::Pipe, native);
}

// The result is a bare host number that is not entered in the table, so the other calls here do
// not accept it.
int osDuplicateNative(int fd) {
  const Descriptor descriptor = findDescriptor(fd);
  return static_cast<int>(
      descriptorCall(descriptor, [&] { return fcntl(descriptor.native, F_DUPFD_CLOEXEC, 0); }));
}

char* osFgets(char* buffer, int size, std::FILE* file) {
  const TimerPause pause;
  return std::fgets(buffer, size, file);
}

void OwnedDescriptor::reset(int fd) {
  if (fd_ >= 0) {
    // `osClose` may record an error of its own, so the earlier one is put back afterwards.
    const int error = osLastError();
    osClose(fd_);
    failWith(error);
  }
  fd_ = fd;
}
