#include "os/watch.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "os/errors.h"
#include "os/posix.h"

namespace {

constexpr IoDirection Directions[] = {IoDirection::Read, IoDirection::Write};

constexpr short eventOf(IoDirection direction) { return direction == IoDirection::Read ? POLLIN : POLLOUT; }

// The array that `poll` takes, kept from one call to the next. Slot 0 belongs to the wake-up.
class WatchedSet {
 public:
  bool empty() const { return requests_.size() == 1; }

  pollfd* find(int fd) {
    const auto found = slots_.find(fd);
    return found == slots_.end() || found->second == NoSlot ? nullptr : &requests_[found->second];
  }

  void add(int fd, short event) {
    if (pollfd* request = find(fd)) {
      request->events |= event;
      return;
    }
    const int native = fd == 0 || fd >= StandardInput ? findDescriptor(fd).native : fd;
    if (native < 0) return;
    slots_[fd] = requests_.size();
    requests_.push_back({native, event, 0});
    numbers_.push_back(fd);
  }

  void remove(int fd, short events) {
    pollfd* request = find(fd);
    if (!request) return;
    request->revents &= ~events;
    request->events &= ~events;
    if (request->events != 0) return;
    const size_t slot = request - requests_.data();
    requests_[slot] = requests_.back();
    numbers_[slot] = numbers_.back();
    slots_[numbers_[slot]] = slot;
    slots_[fd] = NoSlot;
    requests_.pop_back();
    numbers_.pop_back();
  }

  // Afterwards each request's `revents` holds just the watched directions that are ready.
  int poll(int wakeUp, int timeoutMs, std::vector<ReadyDescriptor>& ready, std::vector<int>& closed) {
    requests_[0] = {wakeUp, POLLIN, 0};
    const int count = ::poll(requests_.data(), requests_.size(), timeoutMs);
    if (count <= 0) return count;
    eventfd_t ignored;
    if (requests_[0].revents) eventfd_read(wakeUp, &ignored);
    for (size_t slot = 1; slot < requests_.size(); ++slot) {
      pollfd& request = requests_[slot];
      if (request.revents == 0) continue;
      if (request.revents & POLLNVAL) closed.push_back(numbers_[slot]);
      if (request.revents & (POLLHUP | POLLERR)) request.revents = request.events;
      for (const IoDirection direction : Directions) {
        if (request.revents & eventOf(direction)) ready.push_back({numbers_[slot], direction});
      }
    }
    return count;
  }

  void print(IoDirection direction) const {
    std::fputs("FDS: ", stderr);
    for (size_t slot = 1; slot < requests_.size(); ++slot) {
      if (requests_[slot].events & eventOf(direction)) std::fprintf(stderr, "%d,", numbers_[slot]);
    }
    std::fputc('\n', stderr);
  }

 private:
  // Entries of `slots_` are never erased, so that watching a descriptor again allocates nothing.
  static constexpr size_t NoSlot = 0;

  std::vector<pollfd> requests_{pollfd{}};
  std::vector<int> numbers_{-1};
  std::unordered_map<int, size_t> slots_;
};

WatchedSet watched;
std::vector<ReadyDescriptor> readyList;  // In descending order, to be taken from the back.
bool readyListClaimed = false;
void (*closeObserver)(int fd) = nullptr;
std::atomic<int> wakeUpDescriptor{-1};

int findReady(int timeoutMs, const char* failureText) {
  if (!readyListClaimed && !readyList.empty()) return static_cast<int>(readyList.size());
  readyList.clear();
  readyListClaimed = false;
  const bool sleeps = timeoutMs != 0;
  if (!sleeps && watched.empty()) return 0;

  std::vector<int> closed;
  if (watched.poll(sleeps ? wakeUpDescriptor.load() : -1, timeoutMs, readyList, closed) < 0) {
    if (errno == EINTR) return 0;
    failWith(fileErrorOf(errno));
    for (const IoDirection direction : Directions) watched.print(direction);
    qx_osWarning(failureText);
    return -1;
  }
  for (const int fd : closed) forgetDescriptor(fd);
  std::sort(readyList.begin(), readyList.end(), [](const ReadyDescriptor& a, const ReadyDescriptor& b) {
    return a.fd != b.fd ? a.fd > b.fd : a.direction > b.direction;
  });
  return static_cast<int>(readyList.size());
}

}  // namespace

void osWatchFd(int fd, IoDirection direction) { watched.add(fd, eventOf(direction)); }

void osUnwatchFd(int fd, IoDirection direction) { watched.remove(fd, eventOf(direction)); }

bool osIsWatched(int fd, IoDirection direction) {
  const pollfd* request = watched.find(fd);
  return request && (request->events & eventOf(direction));
}

void setCloseObserver(void (*observer)(int fd)) { closeObserver = observer; }

void forgetDescriptor(int fd) {
  watched.remove(fd, POLLIN | POLLOUT);
  if (closeObserver) closeObserver(fd);
}

int osWaitForIo(int64_t timeoutMs) {
  return findReady(timeoutMs <= 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMs, INT_MAX)),
                   "select failed");
}

int checkIO() { return findReady(0, "checkIO: select failed"); }

int selectReady() {
  const int count = findReady(0, "select failed");
  readyListClaimed = true;
  return count;
}

std::optional<ReadyDescriptor> nextReady() {
  while (!readyList.empty()) {
    const ReadyDescriptor ready = readyList.back();
    readyList.pop_back();
    const pollfd* request = watched.find(ready.fd);
    if (request && (request->revents & eventOf(ready.direction))) return ready;
  }
  return std::nullopt;
}

void prepareWakeUp() {
  if (wakeUpDescriptor.load() < 0) wakeUpDescriptor.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void wakeUpIdleWait() {
  const int savedError = errno;
  eventfd_write(wakeUpDescriptor.load(), 1);
  errno = savedError;
}
