// The connection on which this site's messages go to one peer. It outlives its sockets: it is closed and
// opened again as the cache and the peer see fit, and every message arrives once and in order all the same.
//
// A message is numbered when it is written and kept until it is acknowledged. Each new socket numbers from 1,
// unless the one before failed in its handshake.
// A refusal, a reset or an end of stream outside the close protocol fails the peer for good.
#pragma once

#include <deque>

#include "libdp/safe_point.h"
#include "libdp/tcp/connection.h"

struct TcpMessage {
  std::string frame;  // With room for the header.

  // Dropped when the frame is first written: from then on only the entity's manager can tell who has it.
  std::unique_ptr<UnsentToken> token = nullptr;
};

class WriteConnection final : public TcpConnection {
 public:
  explicit WriteConnection(SiteConnection& link) : link_(link) {}

  // Gives back the tokens that were never written.
  ~WriteConnection() override;

  void send(TcpMessage message);
  void acceptAck(uint32_t number);
  size_t queuedBytes() const { return unwrittenBytes_ + (hasBacklog() ? lastWriteSize_ : 0); }

  // For the cache.
  bool isOutgoing() const override { return true; }
  bool isIdle() const override { return queue_.empty() && !hasBacklog() && !awaitsResend_; }
  bool hasPending() const { return !isIdle() || !unacknowledged_.empty(); }
  void requestClose() override;
  void closeWhenDrained() override;
  void abandon() override;
  void open();
  void waitForSlot(bool afterFailure = false);
  bool waitsAfterFailure() const { return waitsAfterFailure_; }

  // Reports a temporary problem when it has waited too long for a socket that works.
  void checkPatience(int64_t now);

 private:
  enum class CloseReason { Orderly, ByPeer, Temporary };

  void onReadable() override;
  void onWritable() override;

  void connect();
  bool mayRetryConnect();
  void readPresentFrame(const Input& input);
  void answerPresentFrame();
  void readControlBytes(std::string_view bytes);

  void writeQueue();
  std::string_view numberNextMessage();
  void writeOrFail(std::string_view bytes);
  void requeueUnacknowledged();

  void close(CloseReason reason);
  void reportTempFault();
  void failSite();

  SiteConnection& link_;
  std::deque<TcpMessage> queue_;
  std::deque<std::string> unacknowledged_;  // The newest has the last number.
  size_t unwrittenBytes_ = 0;
  size_t lastWriteSize_ = 0;
  uint32_t lastSentNumber_ = 0;

  std::string presentFrame_;  // As much of it as has arrived.
  int ackDigitsRead_ = -1;    // Negative outside an acknowledgement.
  uint32_t ackNumber_ = 0;

  int connectAttempts_ = 0;
  int64_t waitDeadline_ = 0;
  bool waitsAfterFailure_ = false;
  bool closeWhenDrained_ = false;
  bool tempFaultReported_ = false;
  bool awaitsResend_ = false;  // Until the peer has answered an answer with resend.
};
