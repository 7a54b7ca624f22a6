// Cells, locks, objects, variables and resources among sites that work.

#include <csignal>
#include <sstream>

#include "tests/emulator/libdp/sites_test.h"

namespace {

// Exercises cells, locks, objects, variables, futures, arrays and spaces that are shared among
// running emulator processes. ThreeSites passes an entity from its home A to B and from B on to C,
// and at the end it checks that no site printed or raised anything that the test has not already
// taken. The counting tests give expectEachCountOnce a step that increments a shared count, and it
// checks that each old count is seen exactly once. Tests with a FakePeer compare the messages
// themselves, so their number and order count too.
struct ThreeSites {
  // From the first, which is its home.
  void share(const std::string& name) {
    a.give(b, name);
    // C gets its reference from a borrower and not from the home, so the tests also cover
    // references passed on at second hand.
    b.give(c, name);
  }

  // The body runs before the members are destroyed, so the three processes can still answer. A
  // test that expects an error has to read it from raised() first, or it would show up here.
  ~ThreeSites() {
    EXPECT_EQ(a.printed() + b.printed() + c.printed() + a.raised() + b.raised() + c.raised(), "");
  }

  SiteProcess a, b, c;
};

// Two threads on each site run the step, which leaves the old count in x1.
void expectEachCountOnce(ThreeSites& sites, const std::string& step) {
  // Three sites with two threads each make 6 * 60 = 360 steps, so the old counts have to be 0 to
  // 359.
  constexpr int Steps = 60, Total = 6 * Steps;
  // Every thread waits for Go, so that the steps of all sites overlap instead of running one site
  // after the other.
  sites.share("Go");
  for (SiteProcess* site : {&sites.a, &sites.b, &sites.c}) {
    site->let("Log", "PID.toPort", sites.a.ticket().text());
    site->stress();
    const std::string code =
        waitFor("Go") + forNumbers(1, Steps, step + "\nputConstant Log x0; callBI Port.send x0 x1");
    for (int thread = 0; thread < 2; ++thread) site->start(code);
  }
  sites.c.start(unify("Go", "unit"));
  std::istringstream log(sites.a.received(Total));
  // If two threads both read 7, the entry for 7 becomes 2 and another stays 0, so the comparison
  // finds lost and repeated counts alike. A count outside 0..359 throws in at().
  std::vector<int> times(Total);
  for (int count = 0; log >> count;) ++times.at(count);
  EXPECT_EQ(times, std::vector(Total, 1));
}

TEST(Cells, ThreeSitesCountByExchange) {
  QX_IN_PRIVATE_NETWORK();
  ThreeSites sites;
  sites.a.let("C", "Cell.new", "0");
  sites.share("C");
  // The exchange puts a fresh variable in the cell and takes the old content out in one step. The
  // variable is bound to the old count plus 1 only afterwards, so a thread that takes it out
  // earlier waits at the addition. The old count is kept in y2, because the registers are reused
  // before it is logged.
  expectEachCountOnce(
      sites,
      "putConstant C x0; createVariableMove y1 x1; callBI Cell.exchangeFun x0 x1 x2; move x2 y2\n"
      "inlinePlus1 x2 x0; move y1 x1; unify x0 x1; move y2 x1");
  // The wait is needed because the cell may briefly hold a variable whose count has not reached B
  // yet.
  EXPECT_EQ(sites.b.evaluate("putConstant C x0; callBI Cell.access x0 x0; callBI Value.wait x0"), "360");
}

TEST(Locks, ThreeSitesCountUnderALock) {
  QX_IN_PRIVATE_NETWORK();
  ThreeSites sites;
  sites.a.let("C", "Cell.new", "0");
  sites.a.let("L", "Lock.new");
  sites.share("C");
  sites.share("L");
  // Reading and assigning are separate calls here, so only the lock keeps two threads from seeing
  // the same count. The old count leaves the locked part through y1, which is still there at the
  // label unlocked.
  expectEachCountOnce(
      sites,
      "createVariable y1; putConstant L x0; lockThread unlocked x0\n"
      "putConstant C x0; callBI Cell.access x0 x1; inlinePlus1 x1 x2; move y1 x3; unify x1 x3\n"
      "putConstant C x0; callBI Cell.assign x0 x2; return\n"
      "unlocked: move y1 x1");
  EXPECT_EQ(sites.b.call("Cell.access", "C"), "360");
}

TEST(Objects, ThreeSitesCountInAnAttribute) {
  QX_IN_PRIVATE_NETWORK();
  ThreeSites sites;
  sites.a.defineCounterObject("O");
  sites.share("O");
  // The object may have arrived only as a placeholder, so the code waits for O before it makes it
  // the self.
  expectEachCountOnce(sites, waitFor("O") +
                                 "setSelf x0; putConstant count x0; createVariableMove y1 x1\n"
                                 "callBI Object.ooExch x0 x1 x2; move x2 y2\n"
                                 "inlinePlus1 x2 x0; move y1 x1; unify x0 x1; move y2 x1");
  EXPECT_EQ(sites.b.evaluate("putConstant O x0; setSelf x0; inlineAt count x0; callBI Value.wait x0"), "360");
}

TEST(Objects, ArriveOnceWhenTheyAreNeeded) {
  QX_IN_PRIVATE_NETWORK();
  ThreeSites sites;
  SiteProcess &a = sites.a, &b = sites.b, &c = sites.c;
  a.defineCounterObject("O");
  a.define("Twice", "O#O");
  sites.share("Twice");
  for (SiteProcess* site : {&b, &c}) site->start(unify("Twice", "O#Same"));
  c.collect();
  // Passing O on has not brought the object itself: C shows a placeholder, which already counts as
  // a determined object. Asking for the feature color below is what needs the real one.
  EXPECT_EQ(c.show("O") + c.call("Value.status", "O"), "_<dist:oprxy>det(object)");
  EXPECT_EQ(c.call("Value.'.'", "O color"), "red");

  // The copy on C is an object of C now, and B takes it for the one that it has a placeholder of.
  c.define("Again", "O");
  c.give(b, "Again");
  c.give(a, "Again");
  EXPECT_EQ(b.call("System.eq", "O Again") + a.call("System.eq", "O Again"), "truetrue");

  const std::string self = waitFor("O") + "setSelf x0\n";
  EXPECT_EQ(b.evaluate(self + "inlineAt size x0"), "error(object('@' object(count:0) size))");
  EXPECT_EQ(c.evaluate(self + "putConstant 1 x0; inlineAssign size x0"),
            "error(object('<-' object(count:0) size 1))");
  EXPECT_THAT(b.evaluate(self + "putConstant size x0; callBI Object.ooExch x0 x0 x0"),
              StartsWith("error(object(exch size _"));
  EXPECT_EQ(c.evaluate(self + "createVariable x0; callBI Object.ooGetLock x0"), "<Lock>");
}

TEST(Cells, AReadInASpaceLeavesTheTokenWhereItIs) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site, holder;
  FakePeer reader(site.ticket());
  site.let("C", "Cell.new", "0");
  site.give(holder, "C");
  holder.call("Cell.assign", "C 5");
  site.send(reader.ticket, "C");
  reader.nextMessage();
  // The peer asks the home to read the cell while the holder has the token. It has to accept a new
  // connection for the answer, and gets the 5 that the holder assigned.
  reader.send(message(15, hex("01") + reader.ticket.bytes()));
  EXPECT_BYTES(reader.accept().readFrame().substr(13), message(17, site.ticket().bytes() + hex("01 01 05")));

  SiteProcess third;
  site.give(third, "C");
  for (SiteProcess* each : {&site, &third}) {
    each->evaluate(
        "proc script/1 x0; putConstant C x1; callBI Cell.access x1 x1; unify x0 x1; return; end\n"
        "callBI Space.new x0 x0; putConstant S x1; unify x0 x1");
    EXPECT_EQ(each->call("Space.ask", "S"), "succeeded");
    EXPECT_EQ(each->call("Space.merge", "S"), "5");
  }
  // With the home dead, the exchange below can succeed only if the token stayed with the holder
  // through all of the reads. The holder has to notice the loss first, so that the 5 cannot have
  // come with the home's help.
  site.kill();
  EXPECT_BECOMES(conditionsOf(holder, "C"), "[remoteProblem(permAll)]");
  EXPECT_EQ(holder.call("Cell.exchangeFun", "C 6"), "5");
}

TEST(Locks, WaitersAndOtherSitesAreServedInTheirOrder) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer home(site.ticket()), next(site.ticket(), {9401, 5, 5});
  const std::string own = site.ticket().bytes(), entity = home.ticket.bytes() + hex("07");
  home.send(gift("L", reference(16, home.ticket, 7) + '\3'));
  site.received();

  // The first waiter gives up, so the token only passes through. The second has come after the other site.
  site.start("callBI Thread.this x0; putConstant First x1; unify x0 x1\n" +
             locked("L", unify("Got", "first")));
  EXPECT_BYTES(home.nextMessage(), message(11, hex("07") + own));
  home.send(message(12, entity + next.ticket.bytes()));
  // The message is a marker: once it has been received, the site has also handled the one before
  // it, which names the next site. Only then may the second waiter start, or the order under test
  // would not be certain.
  home.send(portSend(0));
  site.received();
  site.start(locked("L", unify("Got", "second")));
  site.call("Thread.injectException", "First stop");
  site.collect();
  home.send(message(19, entity));
  // Nobody who was waiting before the other site came still wants the lock, so the token goes
  // straight on to next. The second waiter needs a request of its own, which is the third message
  // expected here.
  EXPECT_BYTES(home.nextMessage(), message(21, hex("07") + own));
  EXPECT_BYTES(next.nextMessage(), message(19, entity));
  EXPECT_BYTES(home.nextMessage(), message(11, hex("07") + own));
  next.send(message(19, entity));
  EXPECT_EQ(site.await("Got"), "second");
}

TEST(Locks, StayHeldAndAwaitedWhenTheyLeaveAndComeBack) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess home, guest;
  home.let("L", "Lock.new");
  home.start(locked("L", waitFor("Release")));
  home.start(locked("L", unify("Got", "unit")));
  // The lock becomes distributed while one thread holds it and another waits, and it becomes local
  // again below. Both changes have to carry the holder and the waiter along.
  home.give(guest, "L");
  home.collect();
  guest.drop("L");
  guest.collect();
  EXPECT_BECOMES(home.tables(), "1 0");
  home.collect();
  // Got must still be unbound, since a lock that lost its holder on the way would have let the
  // second thread in already.
  EXPECT_THAT(home.show("Got"), StartsWith("_"));
  home.start(unify("Release", "unit"));
  EXPECT_EQ(home.show("Got"), "unit");
}

TEST(Variables, OneOfTwoRacingBindingsHoldsEverywhere) {
  QX_IN_PRIVATE_NETWORK();
  ThreeSites sites;
  SiteProcess &a = sites.a, &b = sites.b, &c = sites.c;
  sites.share("X");
  EXPECT_EQ(a.show("X") + c.show("X") + c.call("Value.isFree", "X"), "_<dist:mgr>_<dist:pxy>true");
  // With the home stopped, neither binding can be decided, so B and C both have one under way when
  // it goes on.
  a.signal(SIGSTOP);
  b.start(unify("X", "b(Y)"));
  c.start(unify("X", "c(Y)"));
  // The binding that B has sent off has to survive a collection while it is undecided.
  b.collect();
  a.signal(SIGCONT);
  const std::string winner = a.await("X").substr(0, 1);
  // The thread that lost now unifies its own term with the winner's, and b(Y) and c(Y) do not
  // match, so it fails. Reading the failure here also takes it away from the check in the
  // destructor.
  EXPECT_BECOMES((winner == "b" ? c : b).raised().substr(0, 7), "failure");
  (winner == "b" ? b : c).start(unify("Y", "inner"));
  // The inner variable came with the winner's term, so its binding has to reach all three sites
  // too.
  for (SiteProcess* site : {&a, &b, &c}) EXPECT_BECOMES(site->show("X"), winner + "(inner)");
}

TEST(Variables, ALateRegistrationIsAnsweredAtOnce) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer peer(site.ticket());
  const std::string home = site.ticket().bytes();
  site.send(peer.ticket, "X");
  EXPECT_BYTES(peer.nextMessage(), hex("01 1d 00") + reference(17, site.ticket(), 1));
  peer.send(message(34, peer.ticket.bytes() + hex("01")));
  EXPECT_BYTES(peer.nextMessage(), message(35, home + hex("01 04 00 04") + "free"));
  site.call("Property.put", "'kelmir.useAltVarProtocol' true");
  // X becomes a list whose tail is X itself, so the answer below can be finite only if it refers
  // back to the list.
  site.start(unify("X", "Y|X"));
  site.collect();
  // X is already bound when the peer registers, so the reply is its value and not just an entry in
  // a list of those to tell later.
  peer.send(message(7, hex("01") + peer.ticket.bytes()));
  EXPECT_BYTES(peer.nextMessage(),
               message(8, home + hex("01 09 00") + reference(40, site.ticket(), 2) + hex("0a 00")));
  // The peer has not registered for Y, which reached it with tag 40, and still it is told of the
  // binding.
  site.start(unify("Y", "3"));
  EXPECT_BYTES(peer.nextMessage(), message(8, home + hex("02 01 03")));
}

TEST(Variables, AProxySurrendersAsksOnceAndDeregisters) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer home(site.ticket());
  const std::string own = site.ticket().bytes();
  home.send(gift("X", reference(17, home.ticket, 7)));
  home.send(gift("Y", reference(40, home.ticket, 8)));
  site.received(2);
  // Only X is registered for. Y came with tag 40, and the next message is already about the state
  // of X.
  EXPECT_BYTES(home.nextMessage(), message(7, hex("07") + own));
  // Two threads want to know the state, yet one request goes out: the message that follows it is
  // the surrender.
  for (const char* name : {"A", "B"}) site.let(name, "Value.status", "X");
  EXPECT_BYTES(home.nextMessage(), message(34, own + hex("07")));
  // Both threads want to bind X, but only the first binding is sent home. The second waits for the
  // outcome, and 5 fits 5.
  for (int thread = 0; thread < 2; ++thread) site.start(unify("X", "5"));
  EXPECT_BYTES(home.nextMessage(), message(10, hex("07") + own + hex("01 05")));
  site.drop("Y");
  site.collect();
  EXPECT_BYTES(home.nextMessage(), message(37, hex("08") + own));
  // This is one unit less than 0x4000, since the message that deregistered Y had to be paid for.
  EXPECT_BYTES(home.nextMessage(), message(4, hex("08") + number(0x3fff)));
  // The home never answers the question about the state. Its word that the binding holds has to
  // settle A and B as well as X.
  home.send(message(9, home.ticket.bytes() + hex("07")));
  EXPECT_BECOMES(site.show("X#A#B"), "5#det(int)#det(int)");
}

TEST(Variables, UnifyingTwoInOppositeDirectionsEnds) {
  QX_IN_PRIVATE_NETWORK();
  ThreeSites sites;
  SiteProcess &a = sites.a, &b = sites.b, &c = sites.c;
  sites.share("X");
  b.give(a, "Y");
  b.give(c, "Y");
  for (SiteProcess* site : {&a, &b, &c}) site->stress();
  // Two sites bind X to Y and one binds Y to X, while the variables have different homes. If each
  // site followed its own direction, the two could end up pointing at each other and Done would
  // never be reached.
  a.start(unify("X", "Y") + unify("Done", "unit"));
  b.start(unify("Y", "X") + unify("Done", "unit"));
  c.start(unify("X", "Y") + unify("Done", "unit"));
  for (SiteProcess* site : {&a, &b, &c}) EXPECT_EQ(site->await("Done"), "unit");
  c.start(unify("X", "one"));
  for (SiteProcess* site : {&a, &b, &c}) EXPECT_BECOMES(site->show("X#Y"), "one#one");
}

TEST(Variables, FuturesStayTheirOwners) {
  QX_IN_PRIVATE_NETWORK();
  ThreeSites sites;
  SiteProcess &a = sites.a, &b = sites.b, &c = sites.c;
  a.let("P", "Port.new", "S");
  a.evaluate(
      "proc lazy/1 x0; getLiteral computed x0; return; end; callBI Value.byNeed x0 x0; putConstant Lazy x1; "
      "unify x0 x1");
  for (const char* name : {"P", "S", "Lazy"}) sites.share(name);
  // Waiting for Lazy on C has to start the computation at its home A, two sites away.
  EXPECT_EQ(c.await("Lazy") + c.call("Value.isFuture", "S"), "computedtrue");
  // S is a future, so C cannot bind it by unifying. The thread waits until the port's owner
  // extends the stream, and First then gets the message.
  c.start(unify("S", "First|_"));
  b.call("Port.send", "P one");
  EXPECT_EQ(c.await("First"), "one");
  c.call("Port.send", "P two");
  EXPECT_BECOMES(b.show("S"), "one|two|_<dist:pxy>");
}

TEST(Resources, KeepTheirIdentityOrAreRefused) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess home, guest, minimal(false);
  home.let("R", "Array.new", "1 2 x");
  home.give(guest, "R");
  // The collection may move the array, and the second reference still has to be recognized as the
  // same resource.
  home.collect();
  home.define("Again", "R");
  home.give(guest, "Again");
  guest.collect();
  EXPECT_EQ(guest.call("System.eq", "R Again") + guest.call("Value.type", "R"), "trueresource");
  // Back at its home the reference has to be the array itself again, since the guest could not
  // have read an element from it.
  guest.give(home, "Again");
  EXPECT_EQ(home.call("Array.get", "Again 2"), "x");

  minimal.call("Property.put", "'kelmir.minimal' true");
  minimal.let("C", "Cell.new", "0");
  minimal.let("Home", "PID.toPort", home.ticket().text());
  EXPECT_EQ(minimal.call("Port.send", "Home f(C)"),
            "error(dp(generic 'portSend:resources' 'Resources found during send to port' "
            "['Resources'#[<Cell>] 'Port'#<Port>]))");
  // X is shared with another site, so binding it to the cell would export the cell, and that is
  // refused in the same way as sending it.
  minimal.give(home, "X");
  EXPECT_THAT(minimal.evaluate(unify("X", "C")), StartsWith("error(dp(generic 'export:nogoods'"));
  // The model can no longer be changed once the layer has been used under it.
  EXPECT_EQ(minimal.call("Property.put", "'kelmir.minimal' false"), "error(dp(modelChoose))");
}

// A space is of no use away from its home, so it arrives as one that has failed, and stays one space.
TEST(Resources, ASpaceFromAfarIsASpaceThatHasFailed) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer home(site.ticket());
  // The same reference arrives twice, under two names, and both have to lead to one space on this
  // site.
  for (const char* name : {"S", "Again"}) home.send(gift(name, reference(22, home.ticket, 9) + '\3'));
  site.received(2);
  site.collect();
  EXPECT_EQ(site.call("Value.type", "S") + site.call("Space.ask", "S") + site.call("System.eq", "S Again"),
            "spacefailedtrue");
  EXPECT_EQ(site.show("S"), "<Space>");
  EXPECT_EQ(site.call("Space.merge", "S"), "failure");
}

}  // namespace
