/*
 * Moves bytes between a non-blocking socket and the protocol of the derived connections. The poll
 * handlers call onReadable or onWritable, then run the work that was deferred. Output that the
 * socket does not take waits in a backlog, which flushBacklog writes on, and each change of phase
 * sets or clears the deadline that tells a stall.
 */
#include "libdp/tcp/connection.h"

#include <cstdio>

#include "libdp/safe_point.h"
#include "libdp/tcp/connection_cache.h"
#include "os/clock.h"
#include "os/errors.h"
#include "os/sockets.h"
#include "scheduler/io_handlers.h"

namespace {

// A connection takes its handlers away itself, since it may be gone, or have a new socket, when one returns.
template <void (TcpConnection::*OnReady)()>
int serve(int /*fd*/, void* connection) {
  (static_cast<TcpConnection*>(connection)->*OnReady)();
  runDeferredWork();
  return 0;
}

}  // namespace

bool setNonBlocking(int socket) {
  if (osSetNonBlocking(socket, true) == 0) return true;
  std::printf("ioctlsocket(%d,FIONBIO,%d) failed: %d\n", socket, 1, osLastError());
  return false;
}

void TcpConnection::closeSocket() {
  // The handlers are registered by descriptor, so they must go while the socket is still held.
  if (socket_) {
    unwatch(IoDirection::Read);
    unwatch(IoDirection::Write);
  }
  socket_.reset();
  backlog_ = std::string();
  backlogWritten_ = 0;
  setPhase(Phase::Closed);
}

void TcpConnection::setPhase(Phase phase) {
  phase_ = phase;
  expectPeer(phase == Phase::Handshake || phase == Phase::Closing);
}

void TcpConnection::expectPeer(bool expects) {
  // A wait that begins at 5000 has its deadline at 15000, and counts as stalled from that moment.
  deadline_ = expects ? machineClockMs() + ConnectionCache::PatienceMs : 0;
}

void TcpConnection::watch(IoDirection direction) {
  const IoHandler handler =
      direction == IoDirection::Read ? serve<&TcpConnection::onReadable> : serve<&TcpConnection::onWritable>;
  installIoHandler(socket(), direction, handler, this);
}

void TcpConnection::unwatch(IoDirection direction) { unregisterIoHandler(socket(), direction); }

// One read for each readiness: the next poll tells whether there is more, and other work gets its turn.
TcpConnection::Input TcpConnection::read() {
  static char buffer[64 * 1024];
  const ptrdiff_t count = osRead(socket(), buffer, sizeof buffer);
  if (count > 0) return {std::string_view(buffer, count)};
  if (count < 0 && osWouldBlock()) return {std::string_view()};
  return {std::nullopt, count < 0};
}

bool TcpConnection::hasStalled() const { return isStalled(machineClockMs()); }

bool TcpConnection::hasEnded() const {
  char byte = 0;
  SocketAddress sender{};
  // Peeking leaves the byte for the next read. While unread bytes remain the answer is false, even
  // if the peer has closed after them.
  const ptrdiff_t count = osReceive(socket(), &byte, 1, MessagePeek, sender);
  return count == 0 || (count < 0 && !osWouldBlock());
}

bool TcpConnection::writeSome(std::string_view& bytes) {
  const ptrdiff_t count = osWrite(socket(), bytes.data(), bytes.size());
  if (count < 0) return osWouldBlock();
  bytes.remove_prefix(count);
  return true;
}

bool TcpConnection::write(std::string_view bytes) {
  // With a backlog, new bytes must queue behind it to keep their order, and writability is already
  // watched. Without one, if the socket takes 60 of 100 bytes, the other 40 start it.
  if (!hasBacklog()) {
    if (!writeSome(bytes)) return false;
    if (!bytes.empty()) watch(IoDirection::Write);
  }
  backlog_ += bytes;
  return true;
}

bool TcpConnection::flushBacklog() {
  std::string_view rest = std::string_view(backlog_).substr(backlogWritten_);
  const bool isSound = writeSome(rest);
  // The written part stays in the string: of 100 bytes with 30 written, taking 50 more makes this
  // 80.
  backlogWritten_ = backlog_.size() - rest.size();
  if (rest.empty() || !isSound) {
    unwatch(IoDirection::Write);
    backlog_.clear();
    backlog_.shrink_to_fit();
    backlogWritten_ = 0;
  }
  return isSound;
}
