#include "libdp/tcp/read_connection.h"

#include <algorithm>

#include "libdp/dispatch.h"
#include "libdp/tcp/connection_cache.h"
#include "libdp/tcp/site_connection.h"
#include "os/sockets.h"
#include "support/diagnostics.h"
#include "terms/marshal_stream.h"

namespace {

// A frame that fits into one read takes no room: such frames hold little, whatever the number of peers.
constexpr size_t SmallFrameSize = 64 * 1024;

// What all larger frames may hold together: two of the largest.
constexpr size_t FrameRoom = 2 * MaxFrameSize;

}  // namespace

void ReadConnection::greet(int socket) {
  constexpr std::string_view Version = CurrentPickleVersionText;
  std::string present = std::string(PresentHeadSize, '\0').append(Version);
  putFrameHead(present, TcpFrameTag::Present,
               {static_cast<uint32_t>(mySite->identity.timeStamp), Version.size()});

  auto* connection = new ReadConnection;
  connection->adoptSocket(socket);
  if (!setNonBlocking(socket) || !connection->write(present)) {
    QX_warning("Error in OPening, we're closing");
    return connection->discard();
  }
  connection->setPhase(Phase::Handshake);
  connection->watch(IoDirection::Read);
  connectionCache.place(connection, CacheList::Open);
}

void ReadConnection::discard() { end(false); }

// However it ends, the connection lets go of the site, which may then be forgotten.
void ReadConnection::end(bool peerCountsAgain) {
  giveBackRoom();
  closeSocket();
  if (SiteConnection* link = std::exchange(link_, nullptr)) link->endReading(this, peerCountsAgain);
  connectionCache.place(this, CacheList::None);
  if (reading != this) delete this;
}

void ReadConnection::onReadable() {
  const Input input = read();
  if (!input.bytes) return onEndOfStream();
  reading = this;
  consume(*input.bytes);
  reading = nullptr;
  if (phase() == Phase::Closed) return delete this;
  if (isOpen() && !input.bytes->empty()) expectPeer(awaitsFrame());
  connectionCache.moveToHead(this);
}

void ReadConnection::onEndOfStream() {
  if (isOpen()) return markSitePermFailed(link_->site);
  end(true);
}

// Whole frames are read where they lie.
void ReadConnection::consume(std::string_view bytes) {
  const bool continues = !partial_.empty();
  if (continues) bytes = partial_ += bytes;
  while (phase() == Phase::Handshake || (isOpen() && !link_->site->isFailed())) {
    const size_t size = isOpen() ? readFrame(bytes) : readAnswer(bytes);
    if (size == 0) break;
    bytes.remove_prefix(size);
  }
  if (isClosing()) bytes = {};
  // The room of a frame that has been taken is free once its bytes are.
  if (!continues || bytes.size() != partial_.size()) {
    std::string(bytes).swap(partial_);
    giveBackRoom();
  }
  if (isOpen() && !link_->site->isFailed()) holdRestOfFrame();
}

size_t ReadConnection::readAnswer(std::string_view bytes) {
  if (bytes.size() < AnswerHeadSize) return 0;
  const TcpFrameTag tag = frameTag(bytes);
  const uint32_t bodySize = frameWord(bytes, 0);
  if ((tag != TcpFrameTag::Answer && tag != TcpFrameTag::AnswerWithResend) || bodySize > MaxHandshakeBody) {
    return discard(), 0;
  }
  if (bytes.size() < AnswerHeadSize + bodySize) return 0;

  MemoryReadStream body(bytes.substr(AnswerHeadSize, bodySize));
  const uint32_t peersLastNumber = readNumber(body);
  ackInterval_ = readNumber(body);
  Site* peer = readPeerSite(body);
  if (!peer || peer->isOwn() || peer->isFailed()) return discard(), 0;

  link(peer, peersLastNumber);
  if (tag == TcpFrameTag::AnswerWithResend) sendAck(TcpControlByte::Resend);
  if (!connectionCache.isEnabled()) requestClose();
  return AnswerHeadSize + bodySize;
}

// The peer's new socket may be here before the end of its old one, and it has begun to count again. This one
// is open before the old one goes, since the place that this frees may be given at the cost of connections
// whose peers have stalled, and this one no longer waits for its peer.
void ReadConnection::link(Site* peer, uint32_t peersLastNumber) {
  link_ = &siteConnectionOf(peer);
  setPhase(Phase::Open);
  if (ReadConnection* older = std::exchange(link_->reader, this)) older->discard();
  link_->lastReceivedNumber = std::min(link_->lastReceivedNumber, peersLastNumber);
}

size_t ReadConnection::readFrame(std::string_view bytes) {
  if (bytes.size() < FrameHeaderSize) return 0;
  const uint32_t size = frameWord(bytes, 0);
  if (size < FrameHeaderSize || size > MaxFrameSize) return markSitePermFailed(link_->site), 0;
  if (bytes.size() < size) return 0;
  hasTakenFrame_ = true;

  link_->acceptAck(frameWord(bytes, 2));
  const TcpFrameTag tag = frameTag(bytes);
  if (tag == TcpFrameTag::Close) {
    if (bytes.size() > size) QX_error("readHandler gets bytes after Close");
    answerClose();
  } else if (checkIncoming(frameWord(bytes, 1), size) && tag == TcpFrameTag::Data) {
    siteReceive(link_->site, bytes.substr(FrameHeaderSize, size - FrameHeaderSize));
  } else if (tag != TcpFrameTag::Data && tag != TcpFrameTag::Empty) {
    QX_warning("Something is very wrong");
  }
  return size;
}

// Counts the frame as received, unless it has been here before or comes after a gap. One that has been here
// before comes again when the peer is asked twice to go on from the same number, having written on after the
// first request. A peer that does not read its acknowledgements gets no more of them.
bool ReadConnection::checkIncoming(uint32_t number, size_t size) {
  if (number <= link_->lastReceivedNumber) return false;
  if (number > link_->lastReceivedNumber + 1) {
    if (!hasBacklog()) sendAck(TcpControlByte::Resend);
    return false;
  }
  link_->lastReceivedNumber = number;
  bytesSinceAck_ += size;
  if (bytesSinceAck_ >= ackInterval_ && !hasBacklog()) sendAck();
  return true;
}

// A socket that is broken will say so to the next read.
bool ReadConnection::sendAck(std::optional<TcpControlByte> then) {
  noteAcknowledged();
  std::string bytes = encodeAck(link_->lastReceivedNumber);
  if (then) bytes += static_cast<char>(*then);
  return write(bytes);
}

// A large frame takes its room whole once its header is here, and its bytes then go where they stay. One that
// finds no room waits unread, and so does any that comes after it, until frames before it are taken or their
// peers stall: each of them has its room, and all get their turn.
void ReadConnection::holdRestOfFrame() {
  if (partial_.size() < FrameHeaderSize || room_ != 0 || waitsForRoom_) return;
  const size_t size = frameWord(partial_, 0);
  if (size <= SmallFrameSize) return;
  if (waitingForRoom.empty() && takeRoom(size)) return;
  waitsForRoom_ = true;
  waitingForRoom.push_back(this);
  unwatch(IoDirection::Read);
  connectionCache.awaitRoom();
}

// False when there is not enough. A site that cannot have the memory loses the peer, as it would its message.
bool ReadConnection::takeRoom(size_t frameSize) {
  if (roomTaken + frameSize > FrameRoom) return false;
  roomTaken += room_ = frameSize;
  try {
    partial_.reserve(frameSize);
  } catch (const std::bad_alloc&) {
    roomTaken -= std::exchange(room_, 0);
    markSitePermFailed(link_->site);
  }
  return true;
}

void ReadConnection::giveBackRoom() {
  if (std::exchange(waitsForRoom_, false)) std::erase(waitingForRoom, this);
  if (room_ == 0) return;
  roomTaken -= std::exchange(room_, 0);
  while (!waitingForRoom.empty()) {
    ReadConnection* next = waitingForRoom.front();
    if (!next->takeRoom(frameWord(next->partial_, 0))) break;
    waitingForRoom.pop_front();
    next->resumeReading();
  }
}

void ReadConnection::resumeReading() {
  waitsForRoom_ = false;
  expectPeer(isOpen());
  watch(IoDirection::Read);
}

// Closing. Once its last acknowledgement is out, the connection drops all that comes, up to the end.

void ReadConnection::answerClose() {
  if (!sendAck(TcpControlByte::CloseAck)) {
    QX_warning("During close, acks faild to be sent");
    markSitePermFailed(link_->site);
  }
  enterClosingState();
}

void ReadConnection::requestClose() {
  if (!sendAck(TcpControlByte::CloseRequest)) markSitePermFailed(link_->site);
  enterClosingState();
}

void ReadConnection::closeWhenDrained() {
  if (isOpen()) requestClose();
}

// The number of the last message stays: the peer has not said that it counts again. An open one asks the
// peer to close first, which then sends again what this one has not acknowledged, as after any such request.
void ReadConnection::abandon() {
  if (isOpen()) sendAck(TcpControlByte::CloseRequest);
  discard();
}

// What is left of a frame is dropped, so it needs no room.
void ReadConnection::enterClosingState() {
  if (waitsForRoom_) {
    std::erase(waitingForRoom, this);
    resumeReading();
  }
  giveBackRoom();
  setPhase(Phase::Closing);
  connectionCache.place(this, CacheList::Closing);
}
