// A peer that lies or babbles. The site must reject what it says, live, and go on serving others.

#include <chrono>
#include <deque>
#include <random>
#include <thread>

#include "tests/emulator/libdp/sites_test.h"

namespace {

// A site that owns a port 1, a cell 2, a lock 3, an object 4, a variable 5, a resource 6 and a future 7, and
// has borrowed from the peer a port 1, a cell 2, a lock 3, an object 4 and a variable 5.
struct Target {
  Target() {
    site.let("P", "Port.new", "S");
    site.let("C", "Cell.new", "0");
    site.let("L", "Lock.new");
    site.let("R", "Array.new", "1 2 x");
    site.defineCounterObject("O");
    site.send(peer.ticket, "f(P C L O V R S)");
    peer.nextMessage();
    for (uint32_t index = 1; index <= 3; ++index) {
      peer.send(gift("Theirs" + std::to_string(index), reference(13 + index, peer.ticket, index) + '\3'));
    }
    peer.send(gift("TheirObject", reference(20, peer.ticket, 4) + objectNames + '\3'));
    peer.send(gift("TheirVariable", reference(17, peer.ticket, 5)));
    site.received(5);
  }

  // What the site prints on account of the message.
  std::string reactionTo(const std::string& bytes) {
    peer.send(bytes);
    peer.send(portSend(1));
    EXPECT_EQ(site.received(), "1") << toHex(bytes);
    return site.printed();
  }

  // One well-formed message of each kind.
  std::vector<std::string> samples() const {
    const std::string object =
        hex("04 00 03") + "nil" + reference(15, peer.ticket, 9) + hex("01 06 02 04") + "unit";
    return {
        hex("01 1e") + third + hex("01 09 00") + reference(14, peer.ticket, 8) + hex("01 0c 02"),
        message(3, hex("01") + liar),
        message(4, hex("01 01")),
        message(5, liar + hex("01 00")),
        message(6, liar + hex("01 80 01")),
        message(7, hex("05") + liar),
        message(8, liar + hex("05 01 01")),
        message(9, liar + hex("05")),
        message(10, hex("05") + liar + reference(17, peer.ticket, 10)),
        message(11, hex("02") + liar),
        message(11, hex("03") + liar),
        message(12, liar + hex("02") + third),
        message(13, hex("02") + liar),
        message(14, liar + hex("02 01 01")),
        message(14, own + hex("02 01 01")),
        message(15, hex("02") + third),
        message(16, liar + hex("02") + third),
        message(17, liar + hex("02 01 01")),
        message(18, hex("02") + liar + hex("01 01") + liar),
        message(19, liar + hex("03")),
        message(20, hex("03") + liar + liar),
        message(21, hex("02") + liar),
        message(22, hex("02") + liar + third),
        message(23, hex("02") + liar + hex("04") + third),
        message(24, hex("05") + liar + hex("30")),
        message(25, liar + hex("02 10 01")),
        message(26, hex("04") + liar),
        message(27, hex("04") + liar),
        message(28, liar + hex("04") + object),
        message(29, liar + hex("04") + object + hex("01 01")),
        message(32, hex("02") + liar + hex("30")),
        message(34, liar + hex("05")),
        message(35, liar + hex("05 01 01")),
        message(37, hex("05") + liar),
    };
  }

  void expectOthersServed() {
    SiteProcess honest;
    site.let("Fresh", "Cell.new", "served");
    site.give(honest, "Fresh");
    site.collect();
    EXPECT_EQ(honest.call("Cell.exchangeFun", "Fresh 1"), "served");
  }

  SiteProcess site;
  FakePeer peer{site.ticket()};
  const std::string own = site.ticket().bytes(), liar = peer.ticket.bytes(),
                    third = Ticket{9401, 5, 5}.bytes();
  const std::string objectNames = hex("01 02 03 01 00 04 01 02 03 02 00 05");
};

TEST(Hostile, WhatMakesNoSenseIsRejected) {
  QX_IN_PRIVATE_NETWORK();
  Target target;
  auto& [site, peer, own, liar, third, objectNames] = target;
  const std::string toTicket = hex("01 1d 00"), minusTwo = number(-2);
  const std::pair<const char*, std::string> cases[] = {
      {"index out of range", hex("01 1d ff ff ff ff 0f 01 01")},
      {"free index", hex("01 1d 50 01 01")},
      {"send to a cell", hex("01 1d 02 01 01")},
      {"register with a port", message(7, hex("01") + liar)},
      {"surrender to a cell", message(10, hex("02") + liar + hex("01 01"))},
      {"surrender to a future", message(10, hex("07") + liar + hex("01 01"))},
      {"surrender of itself", message(10, hex("05") + liar + hex("0c 05"))},
      {"token of a variable", message(11, hex("05") + liar)},
      {"read of a lock", message(15, hex("03") + liar)},
      {"object of a resource", message(26, hex("06") + liar)},
      {"redirect of a port", message(8, liar + hex("01 01 01"))},
      {"redirect to itself", message(8, liar + hex("05") + reference(17, peer.ticket, 5))},
      {"acknowledge without surrender", message(9, liar + hex("05"))},
      {"status not asked for", message(35, liar + hex("05 01 01"))},
      {"contents not asked for", message(14, liar + hex("02 01 01"))},
      {"contents that are at home", message(14, own + hex("02 01 01"))},
      {"lock token for a cell", message(19, own + hex("02"))},
      {"forward to a proxy", message(12, liar + hex("02") + third)},
      {"object not asked for",
       message(28, liar + hex("04 04 00 03") + "nil" + hex("0c 02 06 01 04") + "unit")},
      {"returned by a stranger", message(18, hex("02") + third + hex("01 01") + liar)},
      {"answer without question", message(23, hex("02") + liar + hex("04") + third)},
      {"unknown conditions", message(25, liar + hex("02 80 02 01"))},
      {"bad marker", hex("01 1c 00 01 01")},
      {"bad site tag", message(7, hex("05") + peer.ticket.bytes(34))},
      {"another sender", message(7, hex("05") + third)},
      {"another home", message(8, third + hex("05 01 01"))},
      {"negative credit", message(4, hex("01") + minusTwo)},
      {"more credit than is out", message(4, hex("01 81 80 01"))},
      {"credit never minted", message(5, liar + hex("01 01"))},
      {"paid with the receiver's credit", hex("01 1e") + own + hex("01 01 01")},
      {"reference with negative credit", toTicket + reference(14, peer.ticket, 9, -2) + '\0'},
      {"reference of another kind", toTicket + reference(15, peer.ticket, 1) + '\0'},
      {"own reference with too much credit", toTicket + reference(14, site.ticket(), 1, 0x8000) + '\0'},
      {"own reference that is free", toTicket + hex("0c 50")},
      {"thread reference", toTicket + reference(21, peer.ticket, 9) + '\0'},
      {"huge tuple", toTicket + hex("08 00 ff ff ff 7f 04 01 01 66")},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_THAT(target.reactionTo(bytes), HasSubstr("*** Warning: Rejected message")) << name;
  }
  EXPECT_THAT(target.reactionTo(cases[0].second),
              HasSubstr("Rejected message 'port_send' from type:1 127.0.0.1:9400:1000/77"));
  EXPECT_THAT(target.reactionTo(message(37, hex("01") + liar)), HasSubstr("Rejected message '37' from"));
  // This site has minted no credit of its own for the port that it has borrowed, not even none.
  EXPECT_THAT(target.reactionTo(message(5, liar + hex("01 00"))),
              HasSubstr("*** Warning: sec credit error\n"));
  for (const char kind : {0, 2, 30, 31, 33, 36, 38}) {
    EXPECT_THAT(target.reactionTo({kind, 0x1d}),
                HasSubstr("siteReceive: unknown message " + std::to_string(kind)));
  }
  EXPECT_EQ(site.call("Cell.access", "C") + site.show("S#V"), "0_<dist:mgr>#_<dist:mgr>");

  // The ticket's port counts no credit, and this site survives the news of its death and of its successor.
  EXPECT_EQ(target.reactionTo(message(4, hex("00") + number(0x3fffffff))), "");
  const Ticket successor{site.ticket().port, site.ticket().timeStamp + 1, 1};
  for (const std::string& ghost : {site.ticket().bytes(33), successor.bytes()}) {
    peer.send(gift("Ghost", hex("0e") + ghost + hex("01 1d 80 01 03")));
    site.received();
    EXPECT_EQ(conditionsOf(site, "Ghost"), "[permFail]");
  }
  target.expectOthersServed();
}

TEST(Hostile, EveryTruncationIsRejected) {
  QX_IN_PRIVATE_NETWORK();
  Target target;
  for (const std::string& sample : target.samples()) {
    for (size_t size = 1; size < sample.size(); ++size) {
      ASSERT_THAT(target.reactionTo(sample.substr(0, size)), HasSubstr("Rejected"))
          << toHex(sample) << " " << size;
    }
  }
  target.expectOthersServed();
}

TEST(Hostile, MutatedMessagesDoNoHarm) {
  QX_IN_PRIVATE_NETWORK();
  for (unsigned seed = 0; seed < 8; ++seed) {
    Target target;
    auto& site = target.site;
    site.start("putConstant Theirs2 x0; callBI Cell.assign x0 x0");
    for (const std::string& code :
         {locked("Theirs3", ""), waitFor("TheirObject"), unify("TheirVariable", "C")}) {
      site.start(code);
    }
    std::mt19937 random(seed);
    const std::vector<std::string> samples = target.samples();
    for (int round = 0; round < 600; ++round) {
      std::string bytes = samples[random() % samples.size()];
      // A change of the peer's own identity would only end the conversation.
      const size_t at = random() % bytes.size(), identity = bytes.rfind(target.liar, at);
      if (identity == bytes.npos || at >= identity + target.liar.size())
        bytes[at] = random() % (round % 2 ? 42 : 256);
      target.peer.send(bytes);
      if (round % 50 == 0) site.collect();
    }
    target.peer.send(gift("End", hex("01 01")));
    while (site.received() != "gift('End' 1)") continue;
    target.peer.out = Socket();
    target.expectOthersServed();
  }
}

TEST(Hostile, BadFramesAndHandshakesEndOnlyTheirConnection) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  uint16_t port = 9400;
  for (const uint32_t length : {0U, 12U, 0x20000001U, 0x80000000U, 0xffffffffU}) {
    FakePeer peer(site.ticket(), {++port, 1, 1});
    site.let("Peer", "PID.toPort", peer.ticket.text());
    peer.connect().write('\7' + word(length) + word(1) + word(0) + portSend(1));
    EXPECT_TRUE(peer.out.isAtEnd()) << length;
    EXPECT_EQ(conditionsOf(site, "Peer"), "[permFail]");
  }
  FakePeer peer(site.ticket()), impostor(site.ticket(), {9399, 1, 1});
  const std::string asSite = hex("00 00") + site.ticket().bytes();
  for (const std::string& answer : {peer.answer(7), '\10' + word(96), '\10' + word(3) + hex("00 00 1f"),
                                    '\10' + word(asSite.size()) + asSite}) {
    EXPECT_TRUE(peer.connect(answer).isAtEnd()) << toHex(answer);
  }

  // A length is only a promise, and a term may be as deep as it likes.
  impostor.connect().write('\7' + word(INT32_MAX) + word(1) + word(0));
  std::string deep = hex("01 1d 00");
  for (uint32_t depth = 0; depth < 300000; ++depth) deep += '\11' + number(depth);
  for (uint32_t depth = 0; depth <= 300000; ++depth) deep += hex("01 01");
  peer.connect().write(frame(99, 1, 0) + frame(7, 2, 0, deep));
  EXPECT_THAT(site.received(), StartsWith("(((("));
  EXPECT_EQ(site.printed(), "*** Warning: Something is very wrong\n");

  // Nothing may follow a close, and what does is a fault of the machinery that is reported as one.
  FakePeer closer(site.ticket(), {9398, 1, 1});
  closer.connect().write(frame(0, 1, 0) + frame(7, 2, 0, portSend(5)));
  EXPECT_THAT(site.printed(), testing::AllOf(HasSubstr("*** Internal Error: "),
                                             HasSubstr("\nreadHandler gets bytes after Close\n")));
}

// Three peers, of which the first two have sent the header of a frame of the largest size and nothing more.
std::deque<FakePeer> beginTwoOfTheLargestFrames(SiteProcess& site) {
  std::deque<FakePeer> peers;
  for (uint16_t port = 9401; peers.size() < 3; ++port) peers.emplace_back(site.ticket(), Ticket{port, 1, 1});
  for (int index = 0; index < 2; ++index)
    peers[index].connect().write('\7' + word(512 << 20) + word(1) + word(0));
  return peers;
}

// A frame larger than a read takes room for all of its bytes, and all such frames together no more than two
// of the largest. One that finds no room waits unread, until one before it is done.
TEST(Hostile, LargeFramesTakeTurnsForRoom) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  std::deque<FakePeer> peers = beginTwoOfTheLargestFrames(site);
  peers[2].connect().write(frame(7, 1, 0, portSend(7) + std::string(100000, '\0')));
  EXPECT_FALSE(peers[2].out.isReadable(300));
  peers[0].out = Socket();
  EXPECT_EQ(site.received(), "7");
  EXPECT_BYTES(peers[2].out.read(8), ack(1));
}

// Frames that wait for room take it from those that have stalled in the middle of theirs, and are heard
// within a second of their stall. One that goes on keeps its room, however long its frame takes.
TEST(Hostile, LargeFramesThatStallGiveUpTheirRoom) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  std::deque<FakePeer> peers = beginTwoOfTheLargestFrames(site);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  site.skip(10000);
  peers[1].out.write(std::string(1000, '\0'));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const auto start = std::chrono::steady_clock::now();
  peers[2].connect().write(frame(7, 1, 0, portSend(7) + std::string(100000, '\0')));
  EXPECT_EQ(site.received(), "7");
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took, std::chrono::seconds(2));
  testing::Test::RecordProperty("heard", std::to_string(took.count()));
  EXPECT_BYTES(peers[2].out.read(8), ack(1));
  EXPECT_BYTES(peers[0].out.read(9), ack(0) + "\1");
  EXPECT_TRUE(peers[0].out.isAtEnd());
  EXPECT_FALSE(peers[1].out.isReadable(300));
}

}  // namespace
