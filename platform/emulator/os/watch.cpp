#include "os/watch.h"

#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "os/errors.h"
#include "os/posix.h"

namespace {

constexpr IoDirection Directions[] = {IoDirection::Read, IoDirection::Write};

constexpr short eventOf(IoDirection direction) { return direction == IoDirection::Read ? POLLIN : POLLOUT; }

// The two calls speak the same bits.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLHUP == POLLHUP && EPOLLERR == POLLERR);

// The watched descriptors, and the one wait for them all.
//
// The machine's own pipes and sockets are waited for in an epoll set, so that a wait costs what is ready and
// not what is watched: a program that waits once for each of many descriptors pays in proportion to their
// number. A descriptor stays in the set when it is no longer watched, and leaves it only when it next
// reports, so that a descriptor watched again and again for the same direction, as a handler is registered
// anew after each read, costs no system call. `osClose` takes descriptors out before it closes them: a copy
// that a child process holds would keep reporting under a number that is given out again. The rest stay in
// the array that `poll` takes, beside the epoll set as one more descriptor: files, which epoll refuses and
// which are always ready, the standard input, and the host descriptors of native modules, which a module may
// close without a word and which only `poll` then reports as closed.
class WatchedSet {
 public:
  struct Watch {
    int fd;
    int native;
    short events = 0;   // None when it is not watched.
    short revents = 0;  // Of the last poll: just the watched directions that were ready.
    bool inEpoll = false;
    short armed = 0;      // What the epoll set waits for, while it is in there: at least `events`.
    size_t pollSlot = 0;  // For one that is not in epoll.
  };

  bool empty() const { return watchedCount_ == 0; }

  Watch* find(int fd) {
    Watch* watch = entryOf(fd);
    return watch && watch->events != 0 ? watch : nullptr;
  }

  void add(int fd, short event) {
    forgetClosedElsewhere();
    if (Watch* watch = find(fd)) {
      if (watch->events & event) return;
      watch->events |= event;
      return watch->inEpoll ? arm(*watch) : void(requests_[watch->pollSlot].events |= event);
    }
    if (Watch* watch = entryOf(fd); watch && watch->inEpoll) {
      watch->events = event;
      ++watchedCount_;
      return arm(*watch);
    }
    const Descriptor descriptor = findDescriptor(fd);
    const int native = fd == 0 || fd >= StandardInput ? descriptor.native : fd;
    if (native < 0) return;
    Watch& watch = watches_.try_emplace(fd).first->second;
    watch = {fd, native, event};
    ++watchedCount_;
    const bool ours = descriptor.kind == DescriptorKind::Pipe || descriptor.kind == DescriptorKind::Socket;
    if (ours && enterEpoll(watch)) return;
    watch.pollSlot = requests_.size();
    requests_.push_back({native, event, 0});
    polled_.push_back(&watch);
  }

  void remove(int fd, short events) {
    Watch* watch = find(fd);
    if (!watch) return;
    watch->revents &= ~events;
    watch->events &= ~events;
    if (!watch->inEpoll) {
      requests_[watch->pollSlot].events = watch->events;
      if (watch->events == 0) leavePollArray(*watch);
    }
    if (watch->events == 0) --watchedCount_;
  }

  // For a descriptor about to be closed.
  void forget(int fd) {
    remove(fd, POLLIN | POLLOUT);
    if (Watch* watch = entryOf(fd); watch && watch->inEpoll) changeInEpoll(*watch, EPOLL_CTL_DEL);
  }

  // Another thread may close a descriptor, and its number may be given out again; it only leaves a note,
  // which the next watch or poll takes in before it believes any entry of the epoll set. The set itself is
  // not asked, since the host number may be another descriptor's by then.
  void noteClosedElsewhere(int fd) {
    const std::scoped_lock lock(closedElsewhereLock_);
    closedElsewhere_.push_back(fd);
    anyClosedElsewhere_.store(true, std::memory_order_release);
  }

  // Afterwards each watch's `revents` holds just the watched directions that are ready. Without descriptors
  // for `poll`, which is how the machine mostly finds it, the epoll set is asked alone, and holds the
  // wake-up.
  int poll(int wakeUp, int timeoutMs, std::vector<ReadyDescriptor>& ready, std::vector<int>& closed) {
    forgetClosedElsewhere();
    for (const int fd : reported_) {
      if (Watch* watch = find(fd)) watch->revents = 0;
    }
    reported_.clear();
    const int count = requests_.size() == FirstPolled && openEpoll(wakeUp)
                          ? waitInEpoll(wakeUp, timeoutMs)
                          : pollAll(wakeUp, timeoutMs, closed);
    for (const int fd : reported_) {
      const Watch& watch = watches_.find(fd)->second;
      for (const IoDirection direction : Directions) {
        if (watch.revents & eventOf(direction)) ready.push_back({fd, direction});
      }
    }
    return count;
  }

  void print(IoDirection direction) const {
    std::vector<int> numbers;
    for (const auto& [fd, watch] : watches_) {
      if (watch.events & eventOf(direction)) numbers.push_back(fd);
    }
    std::ranges::sort(numbers);
    std::fputs("FDS: ", stderr);
    for (const int fd : numbers) std::fprintf(stderr, "%d,", fd);
    std::fputc('\n', stderr);
  }

 private:
  // Slot 0 belongs to the wake-up and slot 1 to the epoll set.
  static constexpr size_t FirstPolled = 2;
  // What the epoll set gives for the wake-up; no descriptor has the number.
  static constexpr int WakeUpKey = -1;

  // With the wake-up in it, when there is one.
  bool openEpoll(int wakeUp) {
    if (epoll_ < 0) epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return false;
    if (wakeUp < 0 || wakeUp == wakeUpInEpoll_) return true;
    epoll_event event{EPOLLIN, {}};
    event.data.fd = WakeUpKey;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeUp, &event) < 0) return false;
    wakeUpInEpoll_ = wakeUp;
    return true;
  }

  void forgetClosedElsewhere() {
    if (!anyClosedElsewhere_.load(std::memory_order_acquire)) return;
    std::vector<int> numbers;
    {
      const std::scoped_lock lock(closedElsewhereLock_);
      numbers.swap(closedElsewhere_);
      anyClosedElsewhere_.store(false, std::memory_order_relaxed);
    }
    for (const int fd : numbers) {
      remove(fd, POLLIN | POLLOUT);
      if (Watch* watch = entryOf(fd)) countOutOfEpoll(*watch);
    }
  }

  Watch* entryOf(int fd) {
    const auto found = watches_.find(fd);
    return found == watches_.end() ? nullptr : &found->second;
  }

  bool enterEpoll(Watch& watch) {
    if (!openEpoll(-1)) return false;
    epoll_event event{static_cast<uint32_t>(watch.events), {}};
    event.data.fd = watch.fd;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, watch.native, &event) < 0) return false;
    watch.inEpoll = true;
    watch.armed = watch.events;
    ++inEpoll_;
    return true;
  }

  void arm(Watch& watch) {
    if ((watch.events & ~watch.armed) != 0) changeInEpoll(watch, EPOLL_CTL_MOD);
  }

  // After a report of what is no longer watched.
  void disarm(Watch& watch) { changeInEpoll(watch, watch.events != 0 ? EPOLL_CTL_MOD : EPOLL_CTL_DEL); }

  // A descriptor that has been closed has left the set by itself, so a failure here is no concern, but a
  // number that was closed behind the machine's back and given out again is entered anew.
  void changeInEpoll(Watch& watch, int operation) {
    epoll_event event{static_cast<uint32_t>(watch.events), {}};
    event.data.fd = watch.fd;
    const int savedError = errno;
    if (epoll_ctl(epoll_, operation, watch.native, &event) < 0 && errno == ENOENT &&
        operation == EPOLL_CTL_MOD)
      epoll_ctl(epoll_, EPOLL_CTL_ADD, watch.native, &event);
    errno = savedError;
    watch.armed = watch.events;
    if (operation == EPOLL_CTL_DEL) countOutOfEpoll(watch);
  }

  // Once, however often it is said, so that the count cannot fall below the entries that are in the set.
  void countOutOfEpoll(Watch& watch) {
    if (!watch.inEpoll) return;
    watch.inEpoll = false;
    --inEpoll_;
  }

  void leavePollArray(Watch& watch) {
    const size_t slot = watch.pollSlot;
    requests_[slot] = requests_.back();
    polled_[slot] = polled_.back();
    polled_[slot]->pollSlot = slot;
    requests_.pop_back();
    polled_.pop_back();
  }

  int pollAll(int wakeUp, int timeoutMs, std::vector<int>& closed) {
    requests_[0] = {wakeUp, POLLIN, 0};
    requests_[1] = {inEpoll_ > 0 ? epoll_ : -1, POLLIN, 0};
    const int count = ::poll(requests_.data(), requests_.size(), timeoutMs);
    if (count <= 0) return count;
    eventfd_t ignored;
    if (requests_[0].revents) eventfd_read(wakeUp, &ignored);
    if (requests_[1].revents && waitInEpoll(-1, 0) < 0) return -1;
    for (size_t slot = FirstPolled; slot < requests_.size(); ++slot) {
      const short revents = requests_[slot].revents;
      if (revents & POLLNVAL) closed.push_back(polled_[slot]->fd);
      if (revents) note(*polled_[slot], revents);
    }
    return count;
  }

  // The wake-up, which stays in the set, counts only for a wait that may sleep.
  int waitInEpoll(int wakeUp, int timeoutMs) {
    events_.resize(inEpoll_ + 1);
    const int count = epoll_wait(epoll_, events_.data(), static_cast<int>(events_.size()), timeoutMs);
    for (int i = 0; i < count; ++i) {
      if (events_[i].data.fd == WakeUpKey) {
        eventfd_t ignored;
        if (wakeUp >= 0) eventfd_read(wakeUp, &ignored);
      } else if (Watch* watch = entryOf(events_[i].data.fd); watch && watch->inEpoll) {
        const auto reported = static_cast<short>(events_[i].events);
        if (watch->events == 0 || (reported & ~watch->events & (POLLIN | POLLOUT))) disarm(*watch);
        if (watch->events != 0) note(*watch, reported);
      }
    }
    return count;
  }

  void note(Watch& watch, short revents) {
    if (revents & (POLLHUP | POLLERR)) revents = watch.events;
    watch.revents = static_cast<short>(revents & watch.events);
    if (watch.revents) reported_.push_back(watch.fd);
  }

  // Entries are never erased, so that watching a descriptor again allocates nothing, and a watch stays where
  // it is.
  std::unordered_map<int, Watch> watches_;
  size_t watchedCount_ = 0;
  std::vector<pollfd> requests_ = std::vector<pollfd>(FirstPolled, pollfd{-1, 0, 0});
  std::vector<Watch*> polled_ = std::vector<Watch*>(FirstPolled, nullptr);  // Beside `requests_`.
  int epoll_ = -1;
  int wakeUpInEpoll_ = -1;
  size_t inEpoll_ = 0;  // Watches, besides the wake-up.
  std::vector<epoll_event> events_;
  std::vector<int> reported_;  // The descriptors whose `revents` the last poll set.
  std::mutex closedElsewhereLock_;
  std::vector<int> closedElsewhere_;
  std::atomic<bool> anyClosedElsewhere_{false};
};

WatchedSet watched;
std::vector<ReadyDescriptor> readyList;  // In descending order, to be taken from the back.
bool readyListClaimed = false;
void (*closeObserver)(int fd) = nullptr;
std::atomic<int> wakeUpDescriptor{-1};

// Falling asleep and being woken cost the host more than a peer on the same machine takes to answer, so a
// wait that may sleep first asks without sleeping for this long.
constexpr auto SpinBeforeSleep = std::chrono::microseconds(50);

// True when it found something ready or closed. Between two polls the processor goes to whatever else may run
// on it: when that is the peer that is to answer, asking again at once would only keep it from answering.
bool pollBriefly(std::vector<int>& closed) {
  const auto until = std::chrono::steady_clock::now() + SpinBeforeSleep;
  do {
    if (watched.poll(-1, 0, readyList, closed) < 0) return false;
    if (!readyList.empty() || !closed.empty()) return true;
    sched_yield();
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

int findReady(int timeoutMs, const char* failureText) {
  if (!readyListClaimed && !readyList.empty()) return static_cast<int>(readyList.size());
  readyList.clear();
  readyListClaimed = false;
  const bool sleeps = timeoutMs != 0;
  if (!sleeps && watched.empty()) return 0;

  std::vector<int> closed;
  const bool found = sleeps && !watched.empty() && pollBriefly(closed);
  if (!found && watched.poll(sleeps ? wakeUpDescriptor.load() : -1, timeoutMs, readyList, closed) < 0) {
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
  const auto* watch = watched.find(fd);
  return watch && (watch->events & eventOf(direction));
}

void setCloseObserver(void (*observer)(int fd)) { closeObserver = observer; }

void noteClosedElsewhere(int fd) { watched.noteClosedElsewhere(fd); }

void forgetDescriptor(int fd) {
  watched.forget(fd);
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
    const auto* watch = watched.find(ready.fd);
    if (watch && (watch->revents & eventOf(ready.direction))) return ready;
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
