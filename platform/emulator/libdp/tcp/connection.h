// What the two ends of a connection share: a socket that never blocks, the bytes that it has not taken yet,
// and a place in the connection cache.
//
// Whatever is given to `write` goes out whole and in order, whatever becomes of the message that it came
// from.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "os/descriptors.h"

enum class CacheList { Open, Closing, Waiting, SlowRetry, FastRetry, None };

// Says so when it fails: a socket that blocks would stop the emulator.
bool setNonBlocking(int socket);

class TcpConnection {
 public:
  TcpConnection() = default;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  virtual ~TcpConnection() = default;

  // The handshake is done, and neither side has begun to close.
  bool isOpen() const { return phase_ == Phase::Open; }

  // The peer has let the time for its part of the handshake or of a close go by, and another connection needs
  // the place. Frees it.
  virtual void abandon() = 0;

  virtual bool isOutgoing() const = 0;

  // It is in the middle of nothing, and has nothing to write.
  virtual bool isIdle() const = 0;

  // It has memory set aside for the rest of a large frame.
  virtual bool holdsRoom() const { return false; }

  // Begins the close protocol of an open connection.
  virtual void requestClose() = 0;

  // The same for any connection, as soon as that loses no message of this site.
  virtual void closeWhenDrained() = 0;

 protected:
  enum class Phase { Closed, Connecting, Handshake, Open, Closing };

  // Both run at a safe point.
  virtual void onReadable() = 0;
  virtual void onWritable() = 0;

  Phase phase() const { return phase_; }

  // The handshake and the close wait for the peer; the cache keeps the time.
  void setPhase(Phase phase);

  // Whether an open connection waits for the peer too, as from the time of the call.
  void expectPeer(bool expects);
  bool hasStalled() const;

  void adoptSocket(int socket) { socket_.reset(socket); }
  int socket() const { return socket_.get(); }
  void closeSocket();
  void watch(IoDirection direction);
  void unwatch(IoDirection direction);

  // What has arrived, in a buffer that all connections share. It may be empty; there is nothing at the end of
  // the stream or after an error.
  struct Input {
    std::optional<std::string_view> bytes;
    bool isError = false;
  };
  Input read();

  // These answer false when the socket is broken.
  bool write(std::string_view bytes);
  bool flushBacklog();
  bool hasBacklog() const { return !backlog_.empty(); }

  CacheList cacheList() const { return cacheList_; }

 private:
  friend class ConnectionCache;

  bool writeSome(std::string_view& bytes);

  // The peer has closed or reset its end, which the handler has yet to hear.
  bool hasEnded() const;

  bool isStalled(int64_t now) const { return deadline_ != 0 && deadline_ <= now; }

  Phase phase_ = Phase::Closed;
  int64_t deadline_ = 0;  // On the machine clock, for the peer's answer; 0 when none is awaited.
  OwnedDescriptor socket_;
  std::string backlog_;
  size_t backlogWritten_ = 0;
  CacheList cacheList_ = CacheList::None;
  std::list<TcpConnection*>::iterator cachePosition_;
};
