// The one place that knows every connection. It keeps the number of open ones near a limit by closing the
// least recently used, and its timers open again the outgoing ones that are closed. Opening an idle
// connection again is how the death of a quiet peer is noticed.
//
// Only a connection that is open and idle can be closed to make room, so a peer that stays in its handshake,
// or does not take part in a close, would keep its place for good. One that has let `PatienceMs` go by is
// *stalled*, and is given up when another connection needs its place: an incoming one that the limit of open
// and closing connections would refuse, or an outgoing one that waits for a slot. The one stalled longest
// goes first. Until then it keeps its place, so a peer that is only slow sees no difference. An open
// incoming connection awaits its peer too, until its first frame and in the middle of one; until it has had
// a frame it cannot be closed to make room, so that each peer gets a message through.
//
// A large frame that waits for room needs a place too: while one does, those that hold room and have stalled
// in the middle of their frames are given up, so that it is read within a second of their stall.
#pragma once

#include <array>
#include <cstdint>

#include "libdp/tcp/connection.h"

class WriteConnection;

class ConnectionCache {
 public:
  static constexpr size_t MaxOpen = 25;

  // A peer that follows the protocol answers at once; this is for one that is stopped or means harm.
  static constexpr int64_t PatienceMs = 10000;

  void start();

  // Makes the connection the newest of a list. This may open or close any connection, that one included.
  void place(TcpConnection* connection, CacheList list);

  // Notes the use of a connection, if it is open.
  void moveToHead(TcpConnection* connection);

  bool isEnabled() const { return enabled_; }

  // Whether a connection that a peer has just opened may stay. At the limit, it takes the place of stalled
  // ones.
  bool admitsIncoming();

  // Those that are opening, open or closing.
  size_t countConnections() const { return size(CacheList::Open) + size(CacheList::Closing); }

  // Begins to close every connection. None is opened or accepted afterwards.
  void shutDown();

  // A large frame has begun to wait for room.
  void awaitRoom();

 private:
  // The newest comes first.
  using List = std::list<TcpConnection*>;

  struct Timer {
    CacheList list;
    int intervalMs;
    int64_t due = 0;  // 0 while it is not armed.
  };

  List& members(CacheList list) { return lists_[static_cast<size_t>(list)]; }
  size_t size(CacheList list) const { return lists_[static_cast<size_t>(list)].size(); }
  WriteConnection* oldestClosed(CacheList list);

  void rebalance();
  bool waitsForSlot() const;
  bool openNextWaiting();
  bool evict();
  bool giveUpStalled(bool alsoClosing, bool onlyRoomHolders = false);
  bool endOneThatHasEnded();

  void armTimer(CacheList list);
  bool isDue(int64_t now);
  void runTimers(int64_t now);
  void runJob(CacheList list, int64_t now);

  std::array<List, static_cast<size_t>(CacheList::None)> lists_;
  std::array<Timer, 3> timers_ = {
      {{CacheList::Waiting, 500}, {CacheList::SlowRetry, 60000}, {CacheList::FastRetry, 3000}}};
  int64_t roomDue_ = 0;  // When to look for stalled holders of room next; 0 while no frame waits for it.
  bool enabled_ = true;
  bool rebalancing_ = false;
};

extern ConnectionCache& connectionCache;
