// A connection that a peer has opened: it cuts the stream into frames and hands each new message to the
// dispatcher. It owns itself, and lives as long as its socket.
#pragma once

#include <deque>

#include "libdp/site.h"
#include "libdp/tcp/connection.h"
#include "libdp/tcp/frames.h"

class ReadConnection final : public TcpConnection {
 public:
  // Takes over a socket that has just been accepted.
  static void greet(int socket);

  // Closes the socket and lets go of the peer. The object goes as soon as it is not reading.
  void discard();

  bool isClosing() const { return phase() == Phase::Closing; }
  void noteAcknowledged() { bytesSinceAck_ = 0; }

  // Whether some connection is handing over a message just now.
  static bool isDelivering() { return reading != nullptr; }

  // Whether a large frame waits for room.
  static bool isRoomAwaited() { return !waitingForRoom.empty(); }
  bool holdsRoom() const override { return room_ != 0; }

  bool isOutgoing() const override { return false; }

  // One that has just been opened is not, until it has given a frame or its peer has stalled: so each peer
  // that has something to say gets it through.
  bool isIdle() const override {
    return partial_.empty() && !hasBacklog() && (hasTakenFrame_ || hasStalled());
  }
  void requestClose() override;
  void closeWhenDrained() override;
  void abandon() override;

 private:
  ReadConnection() = default;
  ~ReadConnection() override = default;

  void onReadable() override;
  void onWritable() override { flushBacklog(); }
  void onEndOfStream();
  void end(bool peerCountsAgain);
  void consume(std::string_view bytes);

  // These answer the size of the frame that they have taken from the front of the bytes; 0 for none.
  size_t readAnswer(std::string_view bytes);
  size_t readFrame(std::string_view bytes);
  bool awaitsFrame() const { return !waitsForRoom_ && (!hasTakenFrame_ || !partial_.empty()); }

  void holdRestOfFrame();
  bool takeRoom(size_t frameSize);
  void giveBackRoom();
  void resumeReading();

  void link(Site* peer, uint32_t peersLastNumber);
  bool checkIncoming(uint32_t number, size_t size);
  bool sendAck(std::optional<TcpControlByte> then = std::nullopt);
  void answerClose();
  void enterClosingState();

  static inline ReadConnection* reading;

  // The room of the frames that are larger than a read, and those that wait for it, oldest first.
  static inline size_t roomTaken = 0;
  static inline std::deque<ReadConnection*> waitingForRoom;

  SiteConnection* link_ = nullptr;  // Null during the handshake.
  std::string partial_;             // The beginning of a frame. It grows only by what has really arrived.
  size_t ackInterval_ = 0;
  size_t bytesSinceAck_ = 0;
  bool hasTakenFrame_ = false;
  size_t room_ = 0;  // What the frame under way has of the room, if it is large.
  bool waitsForRoom_ = false;
};
