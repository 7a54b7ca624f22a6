#include "libdp/tcp/write_connection.h"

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
  while (!queue_.empty() && !hasBacklog() && !link_.site->isFailed()) {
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

void WriteConnection::acceptAck(uint32_t number) {
  if (number > lastSentNumber_) return;
  while (unacknowledged_.size() > lastSentNumber_ - number) unacknowledged_.pop_front();
}

void WriteConnection::requeueUnacknowledged() {
  for (; !unacknowledged_.empty(); unacknowledged_.pop_back(), --lastSentNumber_) {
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
      phase_ = Phase::Connecting;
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
  if (phase_ != Phase::Connecting) {
    if (!flushBacklog()) return failSite();
    if (isOpen()) writeQueue();
  } else if (osConnectResult(socket()) == 0) {
    phase_ = Phase::Handshake;
    presentFrame_.clear();
    unwatch(IoDirection::Write);
    watch(IoDirection::Read);
  } else if (mayRetryConnect()) {
    connect();
  }
}

void WriteConnection::onReadable() {
  const Input input = read();
  if (phase_ == Phase::Handshake) return readPresentFrame(input);
  input.bytes ? readControlBytes(*input.bytes) : failSite();
}

void WriteConnection::readPresentFrame(const Input& input) {
  if (!input.bytes) return close(input.isError ? CloseReason::BadHandshake : CloseReason::ByPeer);
  const std::string_view frame = presentFrame_ += *input.bytes;
  if (frame.size() < PresentHeadSize) return;
  if (frameTag(frame) != TcpFrameTag::Present) return close(CloseReason::BadHandshake);

  // Another process has the peer's port now.
  if (frameWord(frame, 0) != static_cast<uint32_t>(link_.site->identity.timeStamp)) return failSite();
  const uint32_t versionSize = frameWord(frame, 1);
  if (versionSize > MaxHandshakeBody) return close(CloseReason::BadHandshake);
  if (frame.size() < PresentHeadSize + versionSize) return;
  if (frame.substr(PresentHeadSize, versionSize) != Version) return failSite();

  answerPresentFrame();
  readControlBytes(frame.substr(PresentHeadSize + versionSize));
}

// Closing has put all unacknowledged messages back into the queue, so the answer never asks for a resend.
void WriteConnection::answerPresentFrame() {
  NetworkMessageBuffer buffer(link_.site, AnswerHeadSize);
  writeNumber(lastSentNumber_, buffer);
  writeNumber(AckInterval, buffer);
  writeNetworkSite(*mySite, buffer);
  std::string answer = buffer.finish();
  putFrameHead(answer, TcpFrameTag::Answer, {static_cast<uint32_t>(answer.size() - AnswerHeadSize)});
  if (!write(answer)) return close(CloseReason::ByPeer);

  phase_ = Phase::Open;
  ackDigitsRead_ = -1;
  waitDeadline_ = 0;
  link_.isTempFailed = false;
  if (std::exchange(tempFaultReported_, false)) deferSiteEvent(link_.site, SiteEvent::Ok);
  writeQueue();
}

void WriteConnection::readControlBytes(std::string_view bytes) {
  if (!isOpen() && phase_ != Phase::Closing) return;
  for (const uint8_t byte : bytes) {
    switch (TcpControlByte{byte}) {
      case TcpControlByte::CloseRequest: return close(CloseReason::ByPeer);
      case TcpControlByte::CloseAck: return close(CloseReason::Orderly);
      case TcpControlByte::Resend: requeueUnacknowledged(); break;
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

// Messages that are still queued wait for the next socket.
void WriteConnection::requestClose() {
  std::string frame(FrameHeaderSize, '\0');
  putFrameHead(frame, TcpFrameTag::Close, {FrameHeaderSize, lastSentNumber_, link_.ackNumberFor()});
  if (!write(frame)) failSite();
  phase_ = Phase::Closing;
  connectionCache.place(this, CacheList::Closing);
}

// The peer acknowledges all that it has delivered before it closes, so the rest is safe to send again.
void WriteConnection::close(CloseReason reason) {
  closeSocket();
  requeueUnacknowledged();
  lastSentNumber_ = 0;
  if (reason == CloseReason::BadHandshake) {
    link_.isTempFailed = true;
    reportTempFault();
  }
  if (queue_.empty()) return connectionCache.place(this, CacheList::FastRetry);
  if (reason == CloseReason::BadHandshake) return connectionCache.place(this, CacheList::SlowRetry);
  waitForSlot(reason == CloseReason::ByPeer);
}
