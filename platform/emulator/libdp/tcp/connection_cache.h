// The one place that knows every connection. It keeps the number of open ones near a limit by closing the
// least recently used, and its timers open again the outgoing ones that are closed. Opening an idle
// connection again is how the death of a quiet peer is noticed.
//
// Only a connection that is open and idle can be closed to make room, so a peer that stays in its handshake,
// or does not take part in a close, would keep its place for good: it has `PatienceMs` to answer.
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
  bool acceptsConnections() const { return enabled_ && countConnections() <= 2 * MaxOpen; }

  // Those that are opening, open or closing.
  size_t countConnections() const { return size(CacheList::Open) + size(CacheList::Closing); }

  // The connection waits for the peer from now on: it is abandoned unless its phase changes in time.
  void awaitPeer(TcpConnection* connection);

  // Begins to close every connection. None is opened or accepted afterwards.
  void shutDown();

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
  bool openNextWaiting();
  bool evict();

  void armTimer(CacheList list);
  bool isDue(int64_t now);
  void runTimers(int64_t now);
  void runJob(CacheList list, int64_t now);
  void abandonStalled(int64_t now);

  std::array<List, static_cast<size_t>(CacheList::None)> lists_;
  std::array<Timer, 3> timers_ = {
      {{CacheList::Waiting, 500}, {CacheList::SlowRetry, 60000}, {CacheList::FastRetry, 3000}}};
  int64_t stallCheck_ = 0;  // The earliest deadline of a peer, or 0.
  bool enabled_ = true;
  bool rebalancing_ = false;
};

extern ConnectionCache& connectionCache;
