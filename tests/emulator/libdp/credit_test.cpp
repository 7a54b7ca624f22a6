// Credit: the amounts on the wire, and that an entity is reclaimed exactly when no other site knows it.

#include <csignal>

#include "tests/emulator/libdp/sites_test.h"

namespace {

// Checks how credit for shared entities is split, requested, minted and returned, and that table
// entries go away once it is all back. Tests with a FakePeer compare single messages byte by byte,
// so each expected message depends on the amounts spent before it. Tests with several real sites
// look at the table counts instead, owned entries first and borrowed ones second. A site that
// shares nothing still shows 1 0.
constexpr char PortTag = 14;

// Each try collects on every site before it looks at any table, because what one site gives back
// in a collection may let another free its entry only in a later try.
template <class... Sites>
bool isAllLocal(Sites&... sites) {
  return eventually([&] { return (sites.collect(), ...), ((sites.tables() == "1 0") && ...); });
}

TEST(Credit, AnOwnerGivesItAndTakesItBack) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer peer(site.ticket());
  const Ticket minter{9401, 5, 5};
  FakePeer third(site.ticket(), minter);
  const std::string home = site.ticket().bytes();
  site.let("P", "Port.new", "S");
  site.send(peer.ticket, "P");
  // The last three bytes are the amount, seven bits to a byte with the lowest first: 80 80 01 is 1
  // << 14, or 0x4000.
  EXPECT_BYTES(peer.nextMessage(), hex("01 1d 00 0e") + home + hex("01 1d 80 80 01 00"));

  peer.send(message(3, hex("01") + peer.ticket.bytes()));
  EXPECT_BYTES(peer.nextMessage(), hex("06 1d") + home + hex("01 80 80 01"));

  // Secondary credit goes back to its site, whether it paid for the message or for a reference in it.
  peer.send(hex("01 1e") + minter.bytes() + hex("01 0d 01") + minter.bytes());
  for (int unit = 0; unit < 2; ++unit) EXPECT_BYTES(third.nextMessage(), hex("05 1d") + home + hex("01 01"));
  EXPECT_THAT(site.show("S"), StartsWith("<Port>|"));

  // Two grants of 0x4000 are out by now, and all but two units come back here. The entry therefore
  // has to survive the collection below, and it goes only after the last message, which carries a
  // reference to it.
  peer.send(message(4, hex("01") + number(2 * 0x4000 - 2)));
  peer.send(portSend(1));
  site.received();
  site.collect();
  EXPECT_THAT(site.tables(), StartsWith("2 "));
  peer.send(hex("01 1d 00 0c 01"));
  EXPECT_EQ(site.received(), "<Port>");
  EXPECT_THAT(site.tables(), StartsWith("1 "));
  EXPECT_EQ(site.call("Port.send", "P local") + site.printed(), "ok");
}

TEST(Credit, ABorrowerSplitsAsksMintsAndReturnsIt) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer home(site.ticket()), third(site.ticket(), {9401, 5, 5});
  const std::string own = site.ticket().bytes(), entity = home.ticket.bytes() + hex("07");
  // Each call spends from what the site still holds, so the expected credit depends on the order
  // of the calls.
  const auto expectForwarded = [&](const std::string& credit) {
    site.send(third.ticket, "P");
    EXPECT_BYTES(third.nextMessage(), hex("01 1d 00 0e") + entity + credit + hex("00"));
  };
  home.send(gift("P", reference(PortTag, home.ticket, 7, 133) + '\3'));
  site.received();

  // 133 - 128, less one for the request, less 2; and what is left is the reserve.
  expectForwarded(hex("1d 80 01"));
  EXPECT_BYTES(home.nextMessage(), message(3, hex("07") + own));
  expectForwarded(hex("1d 02"));
  // The reserve is not handed out, so the site mints 0x4000 units of its own and names itself as
  // the place they return to.
  expectForwarded(hex("1e 80 80 01") + own);
  site.call("Port.send", "P P");
  EXPECT_BYTES(home.nextMessage(), hex("01 1e") + own + hex("07 0d 07") + own);

  // The entry outlives its proxy for as long as its own credit is out, and can get a new one.
  site.drop("P");
  site.collect();
  home.send(gift("Q", reference(PortTag, home.ticket, 7, 0x80000) + '\3'));
  site.received();
  EXPECT_BYTES(home.nextMessage(), message(4, hex("07 02")));
  site.drop("Q");
  site.collect();
  // Q is gone, but third still has credit that this site minted, and the entry has to wait for it.
  // When 0x4002 units come back, the entry is freed and the 0x80000 units go home.
  EXPECT_EQ(site.tables(), "1 1");
  third.send(message(5, entity + number(0x4002)));
  EXPECT_BYTES(home.nextMessage(), message(4, hex("07") + number(0x80000)));
  EXPECT_EQ(site.tables(), "1 0");

  // What comes for an entry that is gone goes back.
  home.send(message(6, entity + number(0x4000)));
  EXPECT_BYTES(home.nextMessage(), message(4, hex("07 80 80 01")));
  home.send(hex("08 1e") + third.ticket.bytes() + entity + hex("01 05"));
  EXPECT_BYTES(third.nextMessage(), message(5, entity + hex("01")));

  site.let("P", "PID.toPort", home.ticket.text());
  site.send(third.ticket, "P");
  EXPECT_BYTES(third.nextMessage(),
               hex("01 1d 00 0e") + home.ticket.bytes() + hex("00 1d ff ff ff ff 0f 00"));
  EXPECT_EQ(site.printed(), "");
}

TEST(Credit, ForeignCreditIsSpentAndThenExchangedForPrimary) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer home(site.ticket()), minter(site.ticket(), {9401, 5, 5});
  const std::string own = site.ticket().bytes(), entity = home.ticket.bytes() + hex("07");
  minter.send(gift("P", PortTag + entity + hex("1e") + number(131) + minter.ticket.bytes() + '\3'));
  site.received();
  EXPECT_BYTES(home.nextMessage(), hex("03 1e") + minter.ticket.bytes() + hex("07") + own);
  // The first reference goes out with 128 of the minter's units. Too few are left for the second,
  // so the site pays with units of its own.
  for (const std::string& credit : {hex("80 01") + minter.ticket.bytes(), hex("80 80 01") + own}) {
    site.send(minter.ticket, "P");
    EXPECT_BYTES(minter.nextMessage(), hex("01 1d 00 0e") + entity + hex("1e") + credit + hex("00"));
  }
  minter.send(message(6, entity + number(1)));
  home.send(message(6, entity + number(0x4000)));
  minter.send(message(5, entity + number(0x4000)));
  // Of the 131 units, one paid for the request to the home and 128 went on with the first
  // reference, so 2 are left to go back to their minter.
  EXPECT_BYTES(minter.nextMessage(), message(5, entity + hex("02")));
}

TEST(Credit, EveryKindOfEntityComesHomeAfterALongWay) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess a, b, c;
  a.let("P", "Port.new", "S");
  a.let("C", "Cell.new", "P");
  a.let("L", "Lock.new");
  a.let("R", "Array.new", "1 2 x");
  a.defineCounterObject("O");
  a.define("All", "all(P C L R O V)");
  a.give(b, "All");

  // So many references are more than the credit of one covers, and a stopped owner gives no more.
  b.let("To", "PID.toPort", c.ticket().text());
  a.signal(SIGSTOP);
  b.start(forNumbers(1, 9000, "putConstant To x0; putConstant gift('All' All) x1; callBI Port.send x0 x1"));
  for (int count = 0; count < 9; ++count) c.received(1000);
  a.signal(SIGCONT);
  // C changes the cell and takes the lock, and below it sets the attribute, so the state of all
  // three has moved away from A before they come home.
  c.start(unify("All", "all(P C L R O V)") +
          locked("L", "putConstant C x0; putConstant new x1; callBI Cell.assign x0 x1"));
  EXPECT_EQ(c.evaluate(waitFor("O") + "setSelf x0; putConstant 5 x0; inlineAssign count x0"), "5");
  c.give(a, "All");
  EXPECT_EQ(a.call("Value.'=='", "All all(P C L R O V)"), "true");

  for (const char* name : {"All", "P", "C", "L", "R", "O", "V"}) c.drop(name);
  b.drop("To");
  a.drop("All");
  // B's reference to C's port had to be dropped as well, or C would keep an entry for it.
  EXPECT_TRUE(eventually([&] { return a.collect(), b.collect(), c.collect(), c.tables() == "1 0"; }));
  // B still holds All, so A keeps its own port and one entry for each of P, C, L, R, O and V.
  EXPECT_EQ(a.tables(), "7 0");
  b.drop("All");
  EXPECT_TRUE(isAllLocal(a, b, c)) << a.tables() << b.tables() << c.tables();
  EXPECT_EQ(a.call("Cell.access", "C"), "new");
  EXPECT_EQ(a.evaluate(locked("L", "") + "putConstant O x0; setSelf x0; inlineAt count x0"), "5");
  EXPECT_EQ(a.show("V"), "_<simple>");
  EXPECT_EQ(a.printed() + b.printed() + c.printed(), "");
}

TEST(Credit, AnOwnerDoesNotRunOut) {
  QX_IN_PRIVATE_NETWORK();
  // The borrower keeps every message, so collecting between all of its slices (QX_GC_STRESS) copies them
  // over and over: twenty minutes under the sanitizers. Only the owner, whose credit this is about, runs in
  // that mode then.
  SiteProcess owner, borrower(true, {"QX_GC_STRESS"});
  owner.let("P", "Port.new", "_");
  owner.let("To", "PID.toPort", borrower.ticket().text());
  owner.call("Property.put", "'kelmir.flowbuffersize' 100000000");
  // One message goes through before the borrower is stopped, so the two sites have already been in
  // contact when the flood begins.
  owner.call("Port.send", "To hello");
  borrower.received();
  borrower.signal(SIGSTOP);
  owner.start(forNumbers(1, 70000, "putConstant To x0; putConstant gift('P' P) x1; callBI Port.send x0 x1"));
  borrower.signal(SIGCONT);
  for (int count = 0; count < 70; ++count) borrower.received(1000);
  owner.drop("To");
  owner.collect();
  EXPECT_EQ(owner.tables(), "2 0");
  borrower.drop("P");
  EXPECT_TRUE(isAllLocal(owner, borrower));
  EXPECT_EQ(owner.printed() + borrower.printed(), "");
}

TEST(Credit, TablesGrowAndShrinkWhateverTheirSettings) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess owner, borrower;
  for (SiteProcess* site : {&owner, &borrower}) {
    for (const char* setting : {"'dpTable.expandFactor' 50", "'dpTable.defaultOwnerTableSize' 0",
                                "'dpTable.defaultBorrowTableSize' 0", "'dpTable.buffer' 0"}) {
      EXPECT_EQ(site->call("Property.put", setting), "ok");
    }
  }
  // The second round has to grow the tables again after the first has emptied them.
  for (int round = 0; round < 2; ++round) {
    owner.let("Many", "Tuple.make", "many 500");
    owner.give(borrower, "Many");
    borrower.collect();
    // The tuple has 500 fresh variables, and each is an entity of its own. The borrower's own port
    // is the 1.
    EXPECT_EQ(borrower.tables(), "1 500");
    // The last field is bound at the borrower and awaited at the owner, which shows that entries
    // still lead to the right entity after the tables have grown.
    borrower.start("putConstant Many x0; inlineDot x0 500 x0; putConstant last x1; unify x0 x1");
    EXPECT_EQ(owner.evaluate("putConstant Many x0; inlineDot x0 500 x0; callBI Value.wait x0"), "last");
    borrower.drop("Many");
    EXPECT_TRUE(isAllLocal(owner, borrower));
  }
}

TEST(Credit, ASiteThatExitsGivesBackItsTokensAndItsCredit) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess home, guest;
  home.let("P", "Port.new", "S");
  home.let("C", "Cell.new", "0");
  home.let("L", "Lock.new");
  for (const char* name : {"P", "C", "L", "V"}) home.give(guest, name);
  guest.call("Cell.assign", "C P");
  // The thread holds the lock and never leaves it, so the guest exits with the lock's token in
  // use. Waiting for Inside makes sure that the token has arrived before the exit begins.
  guest.start(locked("L", unify("Inside", "unit") + waitFor("_")));
  guest.await("Inside");
  guest.call("Property.put", "'close.time' 50000");
  guest.beginExit();
  EXPECT_EQ(guest.waitForExit(), 0);
  EXPECT_TRUE(isAllLocal(home)) << home.tables();
  // The guest's assignment has to come home with the token, and the P in it has to be the home's
  // own port again.
  home.let("Content", "Cell.access", "C");
  EXPECT_EQ(home.call("Value.'=='", "Content P"), "true");
  // This would not finish if the lock were still held on behalf of the guest.
  EXPECT_EQ(home.evaluate(locked("L", "") + "putConstant free x0"), "free");
}

}  // namespace
