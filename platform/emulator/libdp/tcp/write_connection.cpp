#include "libdp/tcp/write_connection.h"

#include <algorithm>

#include "libdp/message_buffer.h"
#include "libdp/tcp/connection_cache.h"
#include "libdp/tcp/frames.h"
#include "libdp/tcp/site_connection.h"
#include "os/errors.h"
#include "os/sockets.h"

namespace {

constexpr int MaxConnectAttempts = 10;
constexpr int64_t PatienceMs = 540000;

// Queued frames are gathered into writes of about this size.
constexpr size_t BatchSize = 64 * 1024;

constexpr std::string_view Version = CurrentPickleVersionText;

}  // namespace

WriteConnection::~WriteConnection() {
  closeSocket();
  connectionCache.place(this, CacheList::None);
  for (TcpMessage& message : queue_) {
    if (message.token) deferTokenReturn(std::move(message.token));
  }
}

void WriteConnection::failSite() { markSitePermFailed(link_.site); }

void WriteConnection::reportTempFault() {
  if (!std::exchange(tempFaultReported_, true)) deferSiteEvent(link_.site, SiteEvent::TempFail);
}

// Sending.

void WriteConnection::send(TcpMessage message) {
  unwrittenBytes_ += message.frame.size();
  queue_.push_back(std::move(message));
  if (isOpen()) {
    writeQueue();
  } else if (cacheList() == CacheList::None) {
    open();
  } else if (cacheList() == CacheList::FastRetry && !link_.isTempFailed) {
    waitForSlot();
  }
}

void WriteConnection::writeQueue() {
  while (!queue_.empty() && !hasBacklog() && !awaitsResend_ && !link_.site->isFailed()) {
    if (queue_.size() == 1) {
      writeOrFail(numberNextMessage());
    } else {
      std::string batch;
      while (!queue_.empty() && batch.size() < BatchSize) batch += numberNextMessage();
      writeOrFail(batch);
    }
  }
  closeWhenDrained_&& isIdle() ? requestClose() : connectionCache.moveToHead(this);
}

std::string_view WriteConnection::numberNextMessage() {
  std::string& frame = unacknowledged_.emplace_back(std::move(queue_.front().frame));
  queue_.pop_front();
  unwrittenBytes_ -= frame.size();
  putFrameHead(frame, TcpFrameTag::Data,
               {static_cast<uint32_t>(frame.size()), ++lastSentNumber_, link_.ackNumberFor()});
  return frame;
}

void WriteConnection::writeOrFail(std::string_view bytes) {
  lastWriteSize_ = bytes.size();
  if (!write(bytes)) failSite();
}

// What an orderly close leaves here carries the numbers of the socket before, and the peer has not had it.
void WriteConnection::acceptAck(uint32_t number) {
  if (number > lastSentNumber_) return;
  while (!unacknowledged_.empty() && frameWord(unacknowledged_.front(), 1) <= number) {
    unacknowledged_.pop_front();
  }
}

// The messages get their numbers again, going on from the last one that the peer has.
void WriteConnection::requeueUnacknowledged() {
  lastSentNumber_ -= std::min<size_t>(lastSentNumber_, unacknowledged_.size());
  for (; !unacknowledged_.empty(); unacknowledged_.pop_back()) {
    unwrittenBytes_ += unacknowledged_.back().size();
    queue_.push_front({std::move(unacknowledged_.back())});
  }
}

// Opening.

void WriteConnection::waitForSlot(bool afterFailure) {
  waitsAfterFailure_ = afterFailure;
  connectionCache.place(this, CacheList::Waiting);
}

void WriteConnection::checkPatience(int64_t now) {
  if (waitDeadline_ == 0) waitDeadline_ = now + PatienceMs;
  if (waitDeadline_ >= now) return;
  reportTempFault();
  connectionCache.place(this, CacheList::SlowRetry);
}

void WriteConnection::open() {
  if (!connectionCache.isEnabled()) return waitForSlot(true);
  connectAttempts_ = 0;
  connectionCache.place(this, CacheList::Open);
  connect();
}

// A lack of sockets here says nothing about the peer.
void WriteConnection::connect() {
  const SiteIdentity& peer = link_.site->identity;
  if (peer.address == AnyHost) return failSite();  // It would reach this host.
  do {
    adoptSocket(osSocket(SocketType::Stream));
    if (socket() < 0 || osSetNoDelay(socket()) < 0 || !setNonBlocking(socket())) {
      closeSocket();
      return waitForSlot(true);
    }
    if (osConnect(socket(), {peer.address, peer.port}) == 0 || osLastError() == SocketErrorInProgress) {
      setPhase(Phase::Connecting);
      return watch(IoDirection::Write);
    }
  } while (mayRetryConnect());
}

// Deals with the error of an attempt.
bool WriteConnection::mayRetryConnect() {
  const bool isRefused = osLastError() == SocketErrorRefused;
  closeSocket();
  if (!isRefused && ++connectAttempts_ < MaxConnectAttempts) return true;
  isRefused ? failSite() : waitForSlot(true);
  return false;
}

void WriteConnection::onWritable() {
  if (phase() != Phase::Connecting) {
    if (!flushBacklog()) return failSite();
    if (isOpen()) writeQueue();
  } else if (osConnectResult(socket()) == 0) {
    setPhase(Phase::Handshake);
    presentFrame_.clear();
    unwatch(IoDirection::Write);
    watch(IoDirection::Read);
  } else if (mayRetryConnect()) {
    connect();
  }
}

void WriteConnection::onReadable() {
  const Input input = read();
  if (phase() == Phase::Handshake) return readPresentFrame(input);
  input.bytes ? readControlBytes(*input.bytes) : failSite();
}

void WriteConnection::readPresentFrame(const Input& input) {
  if (!input.bytes) return close(input.isError ? CloseReason::Temporary : CloseReason::ByPeer);
  const std::string_view frame = presentFrame_ += *input.bytes;
  if (frame.size() < PresentHeadSize) return;
  if (frameTag(frame) != TcpFrameTag::Present) return close(CloseReason::Temporary);

  // Another process has the peer's port now.
  if (frameWord(frame, 0) != static_cast<uint32_t>(link_.site->identity.timeStamp)) return failSite();
  // A peer of another version fails for good too, whatever the length of its text.
  const uint32_t versionSize = frameWord(frame, 1);
  if (versionSize != Version.size()) return failSite();
  if (frame.size() < PresentHeadSize + versionSize) return;
  if (frame.substr(PresentHeadSize, versionSize) != Version) return failSite();

  answerPresentFrame();
  readControlBytes(frame.substr(PresentHeadSize + versionSize));
}

// Messages that are still unacknowledged from the socket before make the answer ask the peer where to go on.
// Nothing is written until it says, since a new message would otherwise overtake them.
void WriteConnection::answerPresentFrame() {
  NetworkMessageBuffer buffer(link_.site, AnswerHeadSize);
  writeNumber(lastSentNumber_, buffer);
  writeNumber(AckInterval, buffer);
  writeNetworkSite(*mySite, buffer);
  std::string answer = buffer.finish();
  awaitsResend_ = !unacknowledged_.empty();
  putFrameHead(answer, awaitsResend_ ? TcpFrameTag::AnswerWithResend : TcpFrameTag::Answer,
               {static_cast<uint32_t>(answer.size() - AnswerHeadSize)});
  if (!write(answer)) return close(CloseReason::ByPeer);

  setPhase(Phase::Open);
  ackDigitsRead_ = -1;
  waitDeadline_ = 0;
  link_.isTempFailed = false;
  if (std::exchange(tempFaultReported_, false)) deferSiteEvent(link_.site, SiteEvent::Ok);
  writeQueue();
}

void WriteConnection::readControlBytes(std::string_view bytes) {
  if (!isOpen() && phase() != Phase::Closing) return;
  for (const uint8_t byte : bytes) {
    switch (TcpControlByte{byte}) {
      case TcpControlByte::CloseRequest: return close(CloseReason::ByPeer);
      case TcpControlByte::CloseAck: return close(CloseReason::Orderly);
      case TcpControlByte::Resend:
        awaitsResend_ = false;
        requeueUnacknowledged();
        break;
      case TcpControlByte::Ack: ackNumber_ = ackDigitsRead_ = 0; break;
      default:
        if (ackDigitsRead_ < 0) break;
        ackNumber_ |= static_cast<uint32_t>(byte >> AckDigitShift) << ackDigitsRead_ * AckDigitBits;
        if (++ackDigitsRead_ < AckDigits) break;
        ackDigitsRead_ = -1;
        acceptAck(ackNumber_);
    }
  }
  if (isOpen() && !queue_.empty()) writeQueue();
}

// Closing.

void WriteConnection::closeWhenDrained() {
  closeWhenDrained_ = true;
  if (isOpen() && isIdle()) requestClose();
}

// A peer that does not answer while its place is needed is a temporary problem. Its numbers stay, since it
// has not agreed to count again, and it is asked on the next connection what it has.
void WriteConnection::abandon() { close(CloseReason::Temporary); }

// Messages that are still queued wait for the next socket.
void WriteConnection::requestClose() {
  std::string frame(FrameHeaderSize, '\0');
  putFrameHead(frame, TcpFrameTag::Close, {FrameHeaderSize, lastSentNumber_, link_.ackNumberFor()});
  if (!write(frame)) failSite();
  setPhase(Phase::Closing);
  connectionCache.place(this, CacheList::Closing);
}

// A peer that asks to close has acknowledged all that it has delivered, so the rest is sent again, numbered
// from 1. After an orderly close, what the peer has not acknowledged waits for the next handshake; after a
// temporary failure, so does the numbering.
void WriteConnection::close(CloseReason reason) {
  closeSocket();
  awaitsResend_ = false;
  if (reason == CloseReason::ByPeer) requeueUnacknowledged();
  if (reason == CloseReason::Temporary) {
    link_.isTempFailed = true;
    reportTempFault();
  } else {
    lastSentNumber_ = 0;
  }
  if (!hasPending()) return connectionCache.place(this, CacheList::FastRetry);
  if (reason == CloseReason::Temporary) return connectionCache.place(this, CacheList::SlowRetry);
  waitForSlot(reason == CloseReason::ByPeer);
}
