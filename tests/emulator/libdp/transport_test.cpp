// Connections: the bytes on them, and that every message arrives once and in order.

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/emulator/libdp/sites_test.h"

namespace {

const std::string TempFail = "[tempFail]";
const std::string PermFail = "[permFail]";

// A site, and the port of a fake peer under the name Peer.
struct Pair {
  Pair() { site.let("Peer", "PID.toPort", peer.ticket.text()); }

  void send(int first, int last) { site.start(sendNumbers("Peer", first, last)); }

  SiteProcess site;
  FakePeer peer{site.ticket()};
};

TEST(Transport, ReadsAStreamWholeOrByteByByte) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  EXPECT_EQ(site.ticket().port, 9000);
  const FakePeer peer(site.ticket());
  const std::string stream = peer.answer(8, 0, 30) +
                             hex("07 12 00 00 00 01 00 00 00 00 00 00 00 01 1d 00 01 05") + frame(10, 2, 0) +
                             frame(7, 3, 0, portSend(300) + "ignored") + frame(0, 3, 0);
  for (const auto write : {&Socket::write, &Socket::trickle}) {
    const Socket socket = Socket::connectTo(9000);
    EXPECT_BYTES(socket.read(12), hex("06") + word(site.ticket().timeStamp) + hex("03 00 00 00 31 23 35"));
    (socket.*write)(stream);
    EXPECT_EQ(site.received(2), "5 300");
    EXPECT_BYTES(socket.read(17), hex("03 10 00 00 00 00 00 00 03 18 00 00 00 00 00 00 02"));
  }
  // A close before any message acknowledges none.
  const Socket quiet = Socket::connectTo(9000);
  quiet.read(12);
  quiet.write(peer.answer() + frame(0, 0, 0));
  EXPECT_BYTES(quiet.read(9), hex("03 00 00 00 00 00 00 00 02"));
  EXPECT_EQ(site.printed(), "");
}

TEST(Transport, AcknowledgesAndAsksForWhatIsMissing) {
  QX_IN_PRIVATE_NETWORK();
  auto [site, peer] = Pair();
  std::string frames;
  for (uint32_t count = 1; count <= 6; ++count) frames += frame(7, count, 0, portSend(count));
  peer.connect().write(frames + frame(7, 8, 0, portSend(8)) + frame(7, 6, 0, portSend(66)));
  EXPECT_BYTES(peer.out.read(9), hex("03 30 00 00 00 00 00 00 04"));

  // A peer that comes back with unacknowledged messages is told where to go on.
  const Socket old = std::move(peer.out);
  EXPECT_BYTES(peer.connect(peer.answer(9, 8, INT32_MAX)).read(9), ack(6) + "\4");
  EXPECT_TRUE(old.isAtEnd());
  frames = frame(7, 7, 0, portSend(7));
  for (uint32_t count = 8; count <= 10000; ++count) frames += frame(10, count, 0);
  peer.out.write(frames + frame(0, 10000, 0));
  EXPECT_BYTES(peer.out.read(9), hex("03 80 c0 48 00 00 00 00 02"));
  EXPECT_EQ(site.received(7), numbersFrom(1, 7));
}

TEST(Transport, WritesNumbersResendsAndClosesInBothWays) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  SiteProcess& site = pair.site;
  FakePeer& peer = pair.peer;
  peer.send(portSend(0));
  site.received();
  pair.send(1, 3);
  peer.in = peer.listener.accept();
  peer.in.trickle(peer.present());
  const std::string body = hex("00 90 4e") + site.ticket().bytes();
  EXPECT_BYTES(peer.in.read(5 + body.size()), hex("08") + word(body.size()) + body);
  EXPECT_BYTES(peer.in.readFrame(), hex("07 12 00 00 00 01 00 00 00 01 00 00 00 01 1d 00 01 01"));
  for (const int count : {2, 3}) EXPECT_BYTES(peer.in.readFrame(), frame(7, count, 1, portSend(count)));

  // An acknowledgement of what was never sent is ignored.
  peer.in.trickle(ack(1) + hex("03 f8 f8 f8 f8 f8 f8 08 04"));
  for (const int count : {2, 3}) EXPECT_BYTES(peer.in.readFrame(), frame(7, count, 1, portSend(count)));

  // The reader closes: what it has not acknowledged comes again, numbered from 1.
  peer.in.write(ack(2) + "\1");
  EXPECT_TRUE(peer.in.isAtEnd());
  EXPECT_BYTES(peer.accept().readFrame(), frame(7, 1, 1, portSend(3)));

  // The site closes both of its connections, and opens its own again although it has nothing to say.
  crowd(site);
  EXPECT_BYTES(peer.out.read(9), ack(1) + "\1");
  EXPECT_BYTES(peer.in.readFrame(), frame(0, 1, 1));
  peer.in.write(ack(1) + "\2");
  EXPECT_TRUE(peer.in.isAtEnd());
  peer.out = Socket();
  site.skip(3000);
  peer.accept();
  pair.send(4, 4);
  EXPECT_BYTES(peer.in.readFrame(), frame(7, 1, 0, portSend(4)));
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
}

// A peer that writes on after its handshake has asked where to go on leaves a gap, and is asked again: it
// then sends twice what it sends again.
TEST(Transport, WhatComesAgainAfterASecondResendRequestIsDeliveredOnce) {
  QX_IN_PRIVATE_NETWORK();
  auto [site, peer] = Pair();
  for (int count = 1; count <= 7; ++count) peer.send(portSend(count));
  EXPECT_EQ(site.received(7), numbersFrom(1, 7));
  const Socket old = std::move(peer.out);
  const Socket& socket = peer.connect(peer.answer(9, 8));
  socket.write(frame(7, 9, 0, portSend(9)));
  EXPECT_BYTES(socket.read(18), ack(7) + "\4" + ack(7) + "\4");
  const std::string again = frame(7, 8, 0, portSend(8)) + frame(7, 9, 0, portSend(9));
  socket.write(again + again + frame(7, 10, 0, portSend(10)));
  EXPECT_EQ(site.received(3), "8 9 10");
  EXPECT_TRUE(old.isAtEnd());
}

// Asked to close, a peer counts from 1 again on its next connection, which may arrive before the end of the
// old one. Its answer says so.
TEST(Transport, APeerThatCountsAgainIsHeardBeforeItsOldConnectionEnds) {
  QX_IN_PRIVATE_NETWORK();
  auto [site, peer] = Pair();
  for (int count = 1; count <= 3; ++count) peer.send(portSend(count));
  EXPECT_EQ(site.received(3), "1 2 3");
  crowd(site);
  EXPECT_BYTES(peer.out.read(9), ack(3) + "\1");
  const Socket old = std::move(peer.out);
  peer.send(portSend(4));
  EXPECT_EQ(site.received(), "4");
  EXPECT_TRUE(old.isAtEnd());
}

// Until the peer has closed, it counts as before.
TEST(Transport, AConnectionThatClosesStillAcknowledgesWhatItHasDelivered) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  auto& [site, peer] = pair;
  for (int count = 1; count <= 3; ++count) peer.send(portSend(count));
  EXPECT_EQ(site.received(3), "1 2 3");
  peer.out.write(frame(0, 3, 0));
  EXPECT_BYTES(peer.out.read(9), ack(3) + "\2");
  pair.send(4, 4);
  EXPECT_BYTES(peer.accept().readFrame(), frame(7, 1, 3, portSend(4)));
}

// The peer acknowledges only message 1 of 1 to 3 before it agrees to close, and is then asked on the next
// connection where to go on.
void closeWithTwoUnacknowledged(Pair& pair) {
  auto& [site, peer] = pair;
  pair.send(1, 3);
  peer.accept();
  for (const int count : {1, 2, 3}) EXPECT_BYTES(peer.in.readFrame(), frame(7, count, 0, portSend(count)));
  crowd(site);
  EXPECT_BYTES(peer.in.readFrame(), frame(0, 3, 0));
  peer.in.write(ack(1) + "\2");
  EXPECT_TRUE(peer.in.isAtEnd());
}

void expectAnswerWithResend(Pair& pair) {
  auto& [site, peer] = pair;
  peer.in = peer.listener.accept();
  peer.in.write(peer.present());
  const std::string body = hex("00 90 4e") + site.ticket().bytes();
  EXPECT_BYTES(peer.in.read(5 + body.size()), hex("09") + word(body.size()) + body);
}

TEST(Transport, WhatAnOrderlyCloseLeavesUnacknowledgedWaitsForTheResendRequest) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  auto& [site, peer] = pair;
  closeWithTwoUnacknowledged(pair);
  pair.send(4, 4);
  expectAnswerWithResend(pair);
  EXPECT_FALSE(peer.in.isReadable(200));  // Message 4 does not overtake 2 and 3.
  peer.in.write(ack(0) + "\4");
  for (const int count : {2, 3, 4})
    EXPECT_BYTES(peer.in.readFrame(), frame(7, count - 1, 0, portSend(count)));
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
}

// The exit sends what the peer has not acknowledged, and ends the process in its own time: `meanwhile`, which
// comes once the exit has asked the peer to close, such as a terminating signal, changes nothing.
void expectTheRestSentBeforeTheExit(const std::function<void(SiteProcess&)>& meanwhile) {
  Pair pair;
  auto& [site, peer] = pair;
  closeWithTwoUnacknowledged(pair);
  site.call("Property.put", "'close.time' 50000");
  site.beginExit();
  expectAnswerWithResend(pair);
  peer.in.write(ack(0) + "\4");
  for (const int count : {2, 3}) EXPECT_BYTES(peer.in.readFrame(), frame(7, count - 1, 0, portSend(count)));
  EXPECT_BYTES(peer.in.readFrame(), frame(0, 2, 0));
  meanwhile(site);
  peer.in.write(ack(2) + "\2");
  EXPECT_EQ(site.waitForExit(), 0);
}

TEST(Transport, WhatAnOrderlyCloseLeavesUnacknowledgedIsSentBeforeTheExit) {
  QX_IN_PRIVATE_NETWORK();
  expectTheRestSentBeforeTheExit([](SiteProcess&) {});
}

TEST(Transport, ATerminatingSignalLeavesAnExitThatHasBegunItsTimeAndItsStatus) {
  QX_IN_PRIVATE_NETWORK();
  expectTheRestSentBeforeTheExit([](SiteProcess& site) {
    site.signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  });
}

TEST(Transport, AFrameThatIsHalfWrittenSurvivesItsAcknowledgementAndAResend) {
  QX_IN_PRIVATE_NETWORK();
  auto [site, peer] = Pair();
  site.let("Big", "BitString.make", "100000000 nil");
  site.call("Port.send", "Peer Big");
  peer.accept();
  ASSERT_TRUE(peer.in.isReadable(60000));
  peer.in.write("\4");
  const std::string first = peer.in.readFrame();
  ASSERT_TRUE(peer.in.isReadable(60000));
  peer.in.write(ack(1));
  EXPECT_GT(first.size(), 12500000);
  EXPECT_TRUE(peer.in.readFrame() == first);
}

TEST(Transport, TheHandshakeTellsAnotherProcessFromATemporaryProblem) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  const std::pair<std::string, std::string> cases[] = {
      {hex("06 e9 03 00 00 03 00 00 00 31 23 35"), PermFail},
      {hex("06 e8 03 00 00 03 00 00 00 31 23 36"), PermFail},
      {hex("06 e8 03 00 00 04 00 00 00 31 23 35 00"), PermFail},
      {hex("06 e8 03 00 00 c8 00 00 00"), PermFail},
      {hex("06 e8 03 00 00 ff ff ff 7f"), PermFail},
      {"HTTP/1.0 400", TempFail},
  };
  uint16_t port = 9400;
  for (const auto& row : cases) {
    const std::string &present = row.first, &conditions = row.second;
    const FakePeer peer(site.ticket(), {++port, 1000, 1});
    site.let("Peer", "PID.toPort", peer.ticket.text());
    site.call("Port.send", "Peer 1");
    const Socket socket = peer.listener.accept();
    socket.write(present);
    EXPECT_BECOMES(conditionsOf(site, "Peer"), conditions) << toHex(present);
  }
  for (const char* unreachable : {"'127.0.0.1' 9399 1 1", "'0.0.0.0' 9000 1 1"}) {
    site.let("Peer", "PID.toPort", unreachable);
    site.call("Port.send", "Peer 1");
    EXPECT_BECOMES(conditionsOf(site, "Peer"), PermFail);
  }
  EXPECT_EQ(site.call("Port.send", "Peer 2"), "system(dp(conditions:[permFail] entity:<Port> op:send(2)))");
}

TEST(Transport, NothingIsLostInATemporaryFailure) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  SiteProcess& site = pair.site;
  FakePeer& peer = pair.peer;
  site.call("Fault.distHandlerDeInstall", "injector(cond:any entityType:all 'thread':all) any");
  pair.send(1, 1);
  peer.listener.accept().write("not a site");
  EXPECT_BECOMES(conditionsOf(site, "Peer"), TempFail);
  pair.send(2, 3);
  peer.send(portSend(9));
  EXPECT_EQ(site.received(), "9");

  site.skip(50000);
  EXPECT_FALSE(peer.listener.isReadable(100));
  site.skip(10000);
  for (const int count : {1, 2, 3}) EXPECT_BYTES(peer.nextMessage(), portSend(count));
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
}

TEST(Transport, APeerThatKeepsTurningUsAwayIsATemporaryProblemInTheEnd) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  SiteProcess& site = pair.site;
  FakePeer& peer = pair.peer;
  pair.send(1, 1);
  peer.listener.accept();
  peer.in = peer.listener.accept();
  site.skip(540000);
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
  peer.in = Socket();
  EXPECT_BECOMES(conditionsOf(site, "Peer"), TempFail);
  site.skip(60000);
  EXPECT_BYTES(peer.nextMessage(), portSend(1));
  EXPECT_BECOMES(conditionsOf(site, "Peer"), "[normal]");
}

// Connections that read the present frame and say nothing more.
std::vector<Socket> holdPlaces(SiteProcess& site, size_t count) {
  std::vector<Socket> held;
  while (held.size() < count)
    EXPECT_EQ(held.emplace_back(Socket::connectTo(site.ticket().port)).read(12).size(), 12U);
  return held;
}

// Past its patience, the site hears a slow peer as if it had not waited: in either handshake and in either
// close.
TEST(Transport, APeerThatStallsWhileThereIsRoomIsHeardWhenItResumes) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  auto& [site, peer] = pair;
  Socket slow = Socket::connectTo(site.ticket().port);
  EXPECT_EQ(slow.read(12).size(), 12U);
  pair.send(1, 1);
  peer.in = peer.listener.accept();
  site.skip(12000);
  EXPECT_FALSE(slow.isReadable(300));
  EXPECT_FALSE(peer.in.isReadable());
  slow.write(peer.answer() + frame(7, 1, 0, portSend(5)));
  EXPECT_EQ(site.received(), "5");
  peer.in.write(peer.present());
  const std::string body = hex("00 90 4e") + site.ticket().bytes();
  EXPECT_BYTES(peer.in.read(5 + body.size()), hex("08") + word(body.size()) + body);
  EXPECT_BYTES(peer.in.readFrame(), frame(7, 1, 1, portSend(1)));

  crowd(site);
  EXPECT_BYTES(slow.read(9), ack(1) + "\1");
  EXPECT_BYTES(peer.in.readFrame(), frame(0, 1, 1));
  site.skip(12000);
  EXPECT_FALSE(slow.isReadable(300));
  EXPECT_FALSE(peer.in.isReadable());
  peer.in.write(ack(1) + "\2");
  EXPECT_TRUE(peer.in.isAtEnd());
  slow = Socket();
  pair.send(2, 2);
  peer.accept();
  EXPECT_BYTES(peer.nextMessage(), portSend(2));
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
}

// A peer that is silent in its handshake, or in a close, keeps its place until a connection that would be
// refused needs it. Then it is a temporary problem, and it is asked on the next connection what it has.
TEST(Transport, APeerThatDoesNotAnswerIsGivenUpWhenItsPlaceIsNeeded) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  SiteProcess& site = pair.site;
  FakePeer& peer = pair.peer;
  pair.send(1, 1);
  const Socket silent = peer.listener.accept();
  site.skip(12000);
  EXPECT_FALSE(silent.isReadable(300));
  std::vector<Socket> newcomers = holdPlaces(site, 50);
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
  EXPECT_FALSE(silent.isReadable());
  EXPECT_EQ(Socket::connectTo(9000).read(12).size(), 12U);
  EXPECT_TRUE(silent.isAtEnd());
  EXPECT_BECOMES(conditionsOf(site, "Peer"), TempFail);

  newcomers.clear();
  site.skip(60000);
  EXPECT_BYTES(peer.nextMessage(), portSend(1));
  EXPECT_BECOMES(conditionsOf(site, "Peer"), "[normal]");
  crowd(site);
  EXPECT_BYTES(peer.in.readFrame(), frame(0, 1, 0));
  site.skip(12000);
  EXPECT_FALSE(peer.in.isReadable(300));
  newcomers = holdPlaces(site, 50);
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
  EXPECT_EQ(Socket::connectTo(9000).read(12).size(), 12U);
  EXPECT_TRUE(peer.in.isAtEnd());
  EXPECT_BECOMES(conditionsOf(site, "Peer"), TempFail);

  newcomers.clear();
  site.skip(60000);
  peer.in = peer.listener.accept();
  peer.in.write(peer.present());
  const std::string body = hex("01 90 4e") + site.ticket().bytes();
  EXPECT_BYTES(peer.in.read(5 + body.size()), hex("09") + word(body.size()) + body);
  peer.in.write(ack(0) + "\4");
  EXPECT_BYTES(peer.in.readFrame(), frame(7, 1, 0, portSend(1)));
  EXPECT_BECOMES(conditionsOf(site, "Peer"), "[normal]");
}

// When all slots are taken by peers that have stalled, an outgoing connection that waits for one takes that
// of the peer that has stalled longest, and no other.
TEST(Transport, AConnectionThatWaitsForASlotTakesThatOfAStalledPeer) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  auto& [site, peer] = pair;
  std::vector<Socket> stalled = holdPlaces(site, 25);
  site.skip(12000);
  pair.send(1, 1);
  EXPECT_BYTES(peer.nextMessage(), portSend(1));

  // Evicted at once, as the only idle one, it is opened again by the timer as soon as it has a slot.
  EXPECT_BYTES(peer.in.readFrame(), frame(0, 1, 0));
  peer.in.write(ack(1) + "\2");
  EXPECT_TRUE(peer.in.isAtEnd());
  EXPECT_FALSE(peer.listener.isReadable(300));
  site.skip(3000);
  peer.accept();
  EXPECT_TRUE(stalled[0].isAtEnd());
  for (size_t index = 1; index < stalled.size(); ++index) EXPECT_FALSE(stalled[index].isReadable()) << index;
  pair.send(2, 2);
  EXPECT_BYTES(peer.in.readFrame(), frame(7, 1, 0, portSend(2)));
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
}

// A socket that cannot be made says nothing about the peer: the site waits until it has a descriptor to
// spare. A send to another peer first takes the site through the same code while it has descriptors, since
// the sanitizers need one to check a type for the first time.
TEST(Transport, ASiteWithoutDescriptorsWaitsToConnect) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  auto& [site, peer] = pair;
  FakePeer other(site.ticket(), {9401, 1000, 1});
  site.let("Other", "PID.toPort", other.ticket.text());
  site.start(sendNumbers("Other", 0, 0));
  EXPECT_BYTES(other.nextMessage(), portSend(0));
  const std::string descriptors = "/proc/" + std::to_string(site.ticket().pid) + "/fd/";
  rlimit usual{};
  ASSERT_EQ(prlimit(site.ticket().pid, RLIMIT_NOFILE, nullptr, &usual), 0);
  rlimit none = usual;
  for (none.rlim_cur = 0; std::filesystem::exists(descriptors + std::to_string(none.rlim_cur));)
    ++none.rlim_cur;
  ASSERT_EQ(prlimit(site.ticket().pid, RLIMIT_NOFILE, &none, nullptr), 0);
  pair.send(1, 1);
  site.skip(1000);
  EXPECT_EQ(conditionsOf(site, "Peer"), "[normal]");
  ASSERT_EQ(prlimit(site.ticket().pid, RLIMIT_NOFILE, &usual, nullptr), 0);
  EXPECT_BYTES(peer.nextMessage(), portSend(1));
}

TEST(Transport, WhatIsSentBeforeTheExitOutlastsASlowHandshake) {
  QX_IN_PRIVATE_NETWORK();
  Pair pair;
  SiteProcess& site = pair.site;
  FakePeer& peer = pair.peer;
  site.call("Property.put", "'close.time' 50000");
  pair.send(1, 2);
  site.beginExit();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const int count : {1, 2}) EXPECT_BYTES(peer.nextMessage(), portSend(count));
  EXPECT_BYTES(peer.in.readFrame(), frame(0, 2, 0));
  EXPECT_TRUE(Socket::connectTo(9000).isAtEnd());
  peer.in.write(ack(2) + "\2");
  EXPECT_EQ(site.waitForExit(), 0);
}

TEST(Transport, MoreThanFiftyConnectionsStopAllAccepts) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  std::vector<Socket> silent;
  while (silent.size() < 51) EXPECT_EQ(silent.emplace_back(Socket::connectTo(9000)).read(12).size(), 12);
  EXPECT_TRUE(Socket::connectTo(9000).isAtEnd());
  silent.pop_back();
  EXPECT_BECOMES(Socket::connectTo(9000).read(12).size(), 12U);
}

// Only connections that are open and idle can be closed to make room. Those of peers that are silent in
// their handshake or before their first frame, or that do not close when asked, keep their places past their
// time until an honest peer needs one, and then give up as many as it needs, the longest stalled first.
TEST(Transport, PeersThatHoldTheirConnectionsGiveUpTheirPlacesInTime) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  for (const bool handshakes : {false, true}) {
    std::deque<FakePeer> holders;
    std::vector<Socket> held;
    for (uint16_t port = 9401; held.size() < 51; ++port) {
      if (handshakes) {
        held.push_back(std::move(holders.emplace_back(site.ticket(), Ticket{port, 1000, 1}).connect()));
      } else {
        held.emplace_back(Socket::connectTo(9000)).read(12);
      }
    }
    EXPECT_TRUE(Socket::connectTo(9000).isAtEnd());

    site.skip(10000);
    EXPECT_FALSE(held.front().isReadable(300));
    FakePeer honest(site.ticket(), {static_cast<uint16_t>(9398 + handshakes), 1000, 1});
    honest.connect(honest.answer() + frame(7, 1, 0, portSend(handshakes)));
    EXPECT_EQ(site.received(), std::to_string(handshakes));
    if (handshakes) {
      EXPECT_BYTES(held.front().read(9), ack(0) + "\1");
    }
    EXPECT_TRUE(held.front().isAtEnd());

    // Once it is open, the honest one makes the site close idle ones down to the limit: those that have
    // stalled before their first frame, the oldest first, or else itself.
    const size_t closed = handshakes ? 26 : 0;
    for (size_t index = 1; index <= closed; ++index) EXPECT_BYTES(held[index].read(9), ack(0) + "\1");
    if (!handshakes) {
      EXPECT_BYTES(honest.out.read(9), ack(1) + "\1");
    }
    for (size_t index = closed + 1; index < held.size(); ++index)
      EXPECT_FALSE(held[index].isReadable()) << index;
  }
}

// Honest peers that arrive one after another among others that hold connections: each is heard at its first
// connection, before it is asked to close, however many the others are.
void expectEachServedAtOnce(SiteProcess& site, uint16_t firstPort) {
  for (uint16_t port = firstPort; port < firstPort + 10; ++port) {
    FakePeer honest(site.ticket(), {port, 1000, 1});
    const auto start = std::chrono::steady_clock::now();
    const Socket& socket = honest.connect();
    ASSERT_FALSE(socket.isReadable(100)) << port << ": " << toHex(socket.read(9));
    socket.write(frame(7, 1, 0, portSend(port)));
    ASSERT_EQ(site.received(), std::to_string(port));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took, std::chrono::seconds(1)) << port;
    testing::Test::RecordProperty("served" + std::to_string(port), std::to_string(took.count()));
  }
}

// Such peers are heard when they go on, and stall as those in a handshake do: so with more of them than the
// site may keep, the honest peers are heard as soon as they have stalled.
TEST(Transport, PeersThatStopInTheMiddleOfAFrameLetOthersBeHeard) {
  QX_IN_PRIVATE_NETWORK();
  for (const size_t count : {25, 51}) {
    SiteProcess site;
    std::deque<FakePeer> stopped;
    for (uint16_t port = 9401; stopped.size() < count; ++port)
      stopped.emplace_back(site.ticket(), Ticket{port, 1000, 1})
          .connect()
          .write(frame(7, 1, 0, portSend(1)).substr(0, 15));
    if (count <= 50) expectEachServedAtOnce(site, 9460);
    site.skip(10000);
    expectEachServedAtOnce(site, 9470);
    stopped.back().out.write(frame(7, 1, 0, portSend(1)).substr(15));
    EXPECT_EQ(site.received(), "1");
  }
}

TEST(Transport, PeersThatAreSilentInTheHandshakeLetOthersBeHeard) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  std::vector<Socket> silent = holdPlaces(site, 51);
  site.skip(10000);
  expectEachServedAtOnce(site, 9440);
}

// Their sockets have ended, but the site may not have heard it yet when the next peer arrives.
TEST(Transport, PeersThatHaveJustClosedLetOthersBeHeard) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  std::vector<Socket> flood;
  while (flood.size() < 60) flood.emplace_back(Socket::connectTo(9000)).read(12);
  flood.clear();
  expectEachServedAtOnce(site, 9440);
}

// Turned away while the others hold every place, a site that tries again is heard as soon as they have
// stalled.
TEST(Transport, ASiteThatIsTurnedAwayIsHeardOnceTheOthersHaveStalled) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site, honest;
  std::vector<Socket> silent = holdPlaces(site, 51);
  honest.let("Site", "PID.toPort", site.ticket().text());
  honest.start(sendNumbers("Site", 1, 1));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  site.skip(10000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(site.received(), "1");
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took, std::chrono::seconds(2));
  testing::Test::RecordProperty("served", std::to_string(took.count()));
  EXPECT_EQ(conditionsOf(honest, "Site"), "[normal]");
}

// However a connection ends, it lets go of its peer's record: a site that takes and gives up ever new
// peers keeps no more records than the pairs that it remembers.
TEST(Transport, PeersThatAreGivenUpLeaveNoRecords) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  uint16_t port = 9100;
  for (int round = 0; round < 12; ++round) {
    // Those of the round before have stalled too, if the site has not yet heard that they have gone.
    site.skip(10000);
    // Silent after the handshake, then given up while open, or asked to close and given up while closing.
    std::deque<FakePeer> peers;
    for (int index = 0; index < 51; ++index)
      peers.emplace_back(site.ticket(), Ticket{port++, 1000, 1}).connect();
    for (int stall = 0; stall < 2; ++stall) {
      site.skip(10000);
      for (int index = 0; index < 25; ++index)
        peers.emplace_back(site.ticket(), Ticket{port++, 1000, 1}).connect();
    }
  }
  EXPECT_BECOMES((site.collect(), site.sites()), "1025 1025");
}

TEST(Transport, NumberedSendsAmongMoreSitesThanConnections) {
  QX_IN_PRIVATE_NETWORK();
  constexpr int Spokes = 28, Rounds = 3, PerRound = 20, Total = Rounds * PerRound;
  SiteProcess hub;
  std::deque<SiteProcess> spokes(Spokes);
  std::vector<int> last(Spokes);
  for (int first = 1; first < Total; first += PerRound) {
    for (int index = 0; SiteProcess & spoke : spokes) {
      spoke.let("Hub", "PID.toPort", hub.ticket().text());
      spoke.start(sendNumbers("Hub", index * 1000 + first, index * 1000 + first + PerRound - 1));
      hub.let("Spoke", "PID.toPort", spoke.ticket().text());
      hub.start(sendNumbers("Spoke", first, first + PerRound - 1));
      hub.skip(500);
      ++index;
    }
  }
  for (SiteProcess& spoke : spokes) {
    hub.skip(1500);
    EXPECT_EQ(spoke.received(Total), numbersFrom(1, Total));
  }
  std::istringstream arrived(hub.received(Spokes * Total));
  for (int value = 0; arrived >> value;) ASSERT_EQ(value % 1000, ++last[value / 1000]);
  EXPECT_EQ(last, std::vector(Spokes, Total));
  EXPECT_EQ(hub.printed(), "");
}

// Passes connections on in pieces of a few bytes, and keeps the end of each from the reader until the next
// but one.
class Relay {
 public:
  static constexpr uint16_t Port = 9400;

  explicit Relay(uint16_t target) : thread_([=, this] { serve(target); }) {}
  ~Relay() {
    isDone_ = true;
    thread_.join();
  }

  std::atomic<int> connections = 0;

 private:
  void serve(uint16_t target) {
    for (Socket writer, reader, oldReader; !isDone_;) {
      if (listener_.isReadable(writer.fd() < 0 ? 1 : 0)) {
        writer = listener_.accept();
        oldReader = std::exchange(reader, Socket::connectTo(target));
        ++connections;
      }
      if (!pass(writer, reader)) writer = Socket();
      pass(reader, writer);
    }
  }

  bool pass(const Socket& from, const Socket& to) {
    char piece[23];
    if (!from.isReadable()) return true;
    const ssize_t size = recv(from.fd(), piece, 1 + ++pieces_ % sizeof piece, 0);
    if (size > 0) to.write({piece, static_cast<size_t>(size)});
    return size > 0;
  }

  Socket listener_ = Socket::listenOn(Port);
  std::atomic<bool> isDone_ = false;
  size_t pieces_ = 0;
  std::thread thread_;
};

TEST(Transport, NumberedSendsThroughARelayThatSplitsFramesAndDelaysTheEnd) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess writer, reader;
  const Relay relay(reader.ticket().port);
  writer.let("Reader", "PID.toPort", Ticket{Relay::Port, reader.ticket().timeStamp, 1}.text());
  int sent = 0;
  for (int round = 0; round < 12; ++round) {
    const int first = sent + 1;
    writer.start(sendNumbers("Reader", first, sent += 150));
    ASSERT_EQ(reader.received(), std::to_string(first));
    crowd(round % 3 == 0 ? writer : reader);
    writer.skip(500);
    ASSERT_EQ(reader.received(149), numbersFrom(first + 1, sent));
  }
  writer.call("Port.send", "Reader last");
  EXPECT_EQ(reader.received(), "last");
  EXPECT_GT(relay.connections, 3);
}

TEST(FlowControl, AStalledReaderBlocksTheSenderAndOrderSurvives) {
  QX_IN_PRIVATE_NETWORK();
  auto [site, peer] = Pair();
  site.call("Property.put", "'kelmir.flowbuffersize' 180");
  site.call("Port.send", "Peer X");
  peer.nextMessage();
  peer.send(message(7, number(1) + peer.ticket.bytes()));
  peer.send(portSend(0));
  site.received();

  // While the peer is away, frames of 18 bytes pile up: ten of them fill the buffer.
  peer.in.write(ack(1) + "\1");
  EXPECT_TRUE(peer.in.isAtEnd());
  site.let("Sent", "Cell.new", "0");
  site.start(forNumbers(1, 25,
                        "putConstant Peer x0; move y0 x1; callBI Port.send x0 x1\n"
                        "putConstant Sent x0; move y0 x1; callBI Cell.assign x0 x1"));
  site.start(sendNumbers("Peer", 100, 100));
  site.start(unify("X", "7"));
  site.collect();
  site.skip(2000);
  EXPECT_EQ(site.call("Cell.access", "Sent"), "10");

  peer.accept();
  for (int count = 1; count <= 11; ++count) EXPECT_BYTES(peer.nextMessage(), portSend(count));
  EXPECT_BYTES(peer.nextMessage(), portSend(100));
  EXPECT_BYTES(peer.nextMessage(), message(8, site.ticket().bytes() + hex("01 01 07")));
  for (int count = 12; count <= 25; ++count) EXPECT_BYTES(peer.nextMessage(), portSend(count));
  EXPECT_EQ(site.printed(), "flow Control release\n");
}

TEST(FlowControl, AStoppedProcessHoldsBackNoMoreThanTheBuffers) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess writer, reader;
  writer.call("Property.put", "'kelmir.flowbuffertime' 10");
  writer.let("Reader", "PID.toPort", reader.ticket().text());
  writer.let("Big", "BitString.make", "800000 nil");
  writer.call("Port.send", "Reader hello");
  reader.received();
  reader.signal(SIGSTOP);
  writer.start(forNumbers(1, 300,
                          "putConstant Reader x0; putConstant gift('Big' Big) x1; callBI Port.send x0 x1\n"
                          "putConstant Reader x0; move y0 x1; callBI Port.send x0 x1") +
               unify("Done", "unit"));
  writer.skip(5000);
  EXPECT_THAT(writer.show("Done"), StartsWith("_"));
  reader.signal(SIGCONT);
  for (int count = 1; count <= 300; ++count)
    ASSERT_THAT(reader.received(2), testing::EndsWith(") " + std::to_string(count)));
}

}  // namespace
