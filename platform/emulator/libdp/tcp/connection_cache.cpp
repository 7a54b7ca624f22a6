#include "libdp/tcp/connection_cache.h"

#include <algorithm>
#include <vector>

#include "libdp/tcp/read_connection.h"
#include "libdp/tcp/write_connection.h"
#include "machine/machine.h"
#include "os/clock.h"
#include "support/diagnostics.h"

ConnectionCache& connectionCache = *new ConnectionCache;

namespace {

// Only outgoing connections outlive their sockets.
WriteConnection* asWriter(TcpConnection* connection) { return static_cast<WriteConnection*>(connection); }

// How often frames that wait for room look for a holder that has stalled.
constexpr int RoomIntervalMs = 1000;

// One that has just failed waits for the timer instead, lest it spin.
bool opensInASlot(TcpConnection* waiting) { return !asWriter(waiting)->waitsAfterFailure(); }

// For a walk that changes the list.
std::vector<TcpConnection*> copyOf(const std::list<TcpConnection*>& list) {
  return {list.begin(), list.end()};
}

}  // namespace

void ConnectionCache::start() {
  const auto due = [](int64_t now, void* /*cache*/) { return connectionCache.isDue(now); };
  const auto run = [](int64_t now, void* /*cache*/) { return connectionCache.runTimers(now), true; };
  if (!machine.addPollTask(this, due, run)) QX_error("Unable to register TCPCACHE task");
}

void ConnectionCache::place(TcpConnection* connection, CacheList list) {
  if (connection->cacheList_ != CacheList::None)
    members(connection->cacheList_).erase(connection->cachePosition_);
  connection->cacheList_ = list;
  if (list != CacheList::None) {
    connection->cachePosition_ = members(list).insert(members(list).begin(), connection);
    armTimer(list);
  }
  rebalance();
}

void ConnectionCache::moveToHead(TcpConnection* connection) {
  if (connection->cacheList_ != CacheList::Open) return;
  List& open = members(CacheList::Open);
  open.splice(open.begin(), open, connection->cachePosition_);
  if (open.size() > MaxOpen) rebalance();
}

void ConnectionCache::shutDown() {
  rebalancing_ = true;
  for (TcpConnection* connection : copyOf(members(CacheList::Waiting))) {
    if (asWriter(connection)->hasPending()) asWriter(connection)->open();
  }
  for (TcpConnection* connection : copyOf(members(CacheList::Open))) connection->closeWhenDrained();
  enabled_ = false;
}

WriteConnection* ConnectionCache::oldestClosed(CacheList list) { return asWriter(members(list).back()); }

// Opening and closing place connections in their turn; the loop takes care of what that changes. A
// connection that waits for a slot takes that of a stalled one before an idle one is closed.
void ConnectionCache::rebalance() {
  if (std::exchange(rebalancing_, true)) return;
  while (size(CacheList::Open) < MaxOpen
             ? openNextWaiting()
             : (waitsForSlot() && giveUpStalled(false)) || (size(CacheList::Open) > MaxOpen && evict())) {
  }
  rebalancing_ = false;
}

// Those whose peers have just gone first: their handlers may not have run yet.
bool ConnectionCache::admitsIncoming() {
  if (!enabled_) return false;
  while (countConnections() > 2 * MaxOpen) {
    if (!endOneThatHasEnded() && !giveUpStalled(true)) return false;
  }
  return true;
}

// Of the incoming ones that wait for their peers in a handshake or a close, whose handlers free them at the
// end of the stream. That of one which has ended does so now.
bool ConnectionCache::endOneThatHasEnded() {
  const size_t before = countConnections();
  for (const CacheList list : {CacheList::Open, CacheList::Closing}) {
    for (TcpConnection* each : copyOf(members(list))) {
      const bool waits =
          each->phase_ == TcpConnection::Phase::Handshake || each->phase_ == TcpConnection::Phase::Closing;
      if (each->isOutgoing() || !waits || each->socket() < 0 || !each->hasEnded()) continue;
      each->onReadable();
      if (countConnections() < before) return true;
    }
  }
  return false;
}

bool ConnectionCache::waitsForSlot() const {
  return std::ranges::any_of(lists_[static_cast<size_t>(CacheList::Waiting)], opensInASlot);
}

bool ConnectionCache::openNextWaiting() {
  const List& waiting = members(CacheList::Waiting);
  const auto next = std::find_if(waiting.rbegin(), waiting.rend(), opensInASlot);
  if (next == waiting.rend()) return false;
  asWriter(*next)->open();
  return true;
}

// False when nothing could be closed.
bool ConnectionCache::evict() {
  const List& open = members(CacheList::Open);
  auto victim = std::find_if(open.rbegin(), open.rend(),
                             [](TcpConnection* each) { return each->isOpen() && each->isIdle(); });
  if (victim == open.rend() && open.size() > 2 * MaxOpen) {
    victim = std::find_if(open.rbegin(), open.rend(),
                          [](TcpConnection* each) { return each->isOpen() && each->isOutgoing(); });
  }
  if (victim == open.rend()) return false;
  (*victim)->requestClose();
  return true;
}

// Of those whose peers have stalled, the one that has waited longest: only open slots count, or also the
// places of connections that close. Deadlines fall on clock ticks, so of equal ones the least recently used
// goes. False when none has stalled.
bool ConnectionCache::giveUpStalled(bool alsoClosing, bool onlyRoomHolders) {
  const int64_t now = machineClockMs();
  TcpConnection* longest = nullptr;
  for (const CacheList list : {CacheList::Open, CacheList::Closing}) {
    if (list == CacheList::Closing && !alsoClosing) break;
    for (auto each = members(list).rbegin(); each != members(list).rend(); ++each) {
      if (!(*each)->isStalled(now) || (onlyRoomHolders && !(*each)->holdsRoom())) continue;
      if (!longest || (*each)->deadline_ < longest->deadline_) longest = *each;
    }
  }
  if (!longest) return false;
  longest->abandon();
  return true;
}

// The timers.

void ConnectionCache::awaitRoom() {
  if (roomDue_ != 0) return;
  roomDue_ = machineClockMs() + RoomIntervalMs;
  isDue(machineClockMs());
}

void ConnectionCache::armTimer(CacheList list) {
  const auto timer = std::ranges::find(timers_, list, &Timer::list);
  if (timer == timers_.end() || timer->due != 0) return;
  timer->due = machineClockMs() + timer->intervalMs;
  isDue(machineClockMs());
}

// Also tells an idle machine how long it may sleep.
bool ConnectionCache::isDue(int64_t now) {
  int64_t earliest = roomDue_;
  for (const Timer& timer : timers_) {
    if (timer.due != 0 && (earliest == 0 || timer.due < earliest)) earliest = timer.due;
  }
  machine.setPollInterval(this, earliest == 0 ? 0 : static_cast<int>(std::max<int64_t>(earliest - now, 1)));
  return earliest != 0 && earliest <= now;
}

void ConnectionCache::runTimers(int64_t now) {
  for (Timer& timer : timers_) {
    if (timer.due == 0 || timer.due > now) continue;
    runJob(timer.list, now);
    timer.due = size(timer.list) == 0 ? 0 : timer.due + timer.intervalMs;
  }
  // Each holder that goes lets those that wait take what they can of its room.
  if (roomDue_ != 0 && roomDue_ <= now) {
    while (ReadConnection::isRoomAwaited() && giveUpStalled(false, true)) {
    }
    roomDue_ = ReadConnection::isRoomAwaited() ? roomDue_ + RoomIntervalMs : 0;
  }
  isDue(now);
}

// A job opens the oldest connection of its list. That of the waiting ones does so even without a free slot,
// which evicts another: so all get their turn. Peers stall as time goes by, so it first looks whether one has
// a place to give.
void ConnectionCache::runJob(CacheList list, int64_t now) {
  if (list == CacheList::Waiting) {
    for (TcpConnection* connection : copyOf(members(list))) {
      if (connection->cacheList_ == list) asWriter(connection)->checkPatience(now);
    }
    if (size(list) != 0 && size(CacheList::Open) >= MaxOpen) giveUpStalled(false);
  }
  if (size(list) == 0) return;
  WriteConnection* oldest = oldestClosed(list);
  list == CacheList::FastRetry&& size(CacheList::Open) >= MaxOpen ? oldest->waitForSlot() : oldest->open();
}
