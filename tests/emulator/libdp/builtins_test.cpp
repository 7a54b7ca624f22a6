// The modules of the layer, on one site.

#include "tests/emulator/libdp/sites_test.h"

namespace {

// Drives emulator processes through the builtins for tickets, the ticket's stream, fault handlers
// and shutdown, and compares their answers as text. Every test enters a private network first, so
// that fixed ports such as 9000 can be taken without meeting other processes. Tables of calls run
// in order on one site through expectResults, and a row may depend on what earlier rows installed.
// Tests that see a handler run look at the value it leaves in Fired.
const std::string Incorrect = "error(kernel(type 'incorrect fault specification'))";

struct Row {
  const char* builtin;
  std::string inputs;
  std::string result;
};

void expectResults(SiteProcess& site, std::initializer_list<Row> rows) {
  for (const auto& [builtin, inputs, result] : rows) {
    // Only the start of the answer is compared, so a row can stop before a part that differs
    // between runs, such as the time in a ticket. A short result such as true would also match a
    // longer answer that begins with it.
    EXPECT_THAT(site.call(builtin, inputs), StartsWith(result)) << builtin << " " << inputs;
  }
}

// W takes two arguments and H three. They bind Fired.
void defineProcedures(SiteProcess& site) {
  // The arguments arrive in x0, x1 and so on, and Fired overwrites x0. W therefore leaves its
  // second argument in Fired, the list of conditions as in [permFail], and H leaves its third, the
  // operation that met the problem as in send(2).
  site.start(
      "proc w/2 x0; putConstant Fired x0; unify x0 x1; return; end; putConstant W x1; unify x0 x1\n"
      "proc h/3 x0; putConstant Fired x0; unify x0 x2; return; end; putConstant H x1; unify x0 x1");
}

TEST(Modules, TicketsAndTheRest) {
  QX_IN_PRIVATE_NETWORK();
  // With 9000 taken, the site has to move on to the next port, which is the 9001 that the first
  // row expects. The socket must stay open until the site has its ticket.
  const Socket taken = Socket::listenOn(9000);
  SiteProcess site;
  const Ticket& own = site.ticket();
  expectResults(
      site,
      {
          {"PID.get", "", "'PID'(host:[49 50 55 46 48 46 48 46 49] port:9001 time:"},
          {"PID.getCRC", "\"123456789\"", "771566984"},
          {"PID.getCRC", "f(x)", "error(kernel(type 'PID.getCRC' [f(x) _] 'VirtualString' 1"},
          {"PID.toPort", "'127.0.0.1' 9100 0 1", "error(system('PID.send' badTime 0))"},
          {"PID.toPort", "'127.0.0.1' 9100 now 1", "error(system('PID.send' badTime now))"},
          {"PID.toPort", "'127.0.0.1' 9100 ~1099511627776 1",
           "error(system('PID.send' badTime ~1099511627776))"},
          {"PID.toPort", "localhost 9100 1 1", "error(system('PID.send' inet_addr localhost))"},
          {"PID.toPort", "'127.0.0.1' 74537 1 1",
           "error(system('Ticket2Port' findDSite '127.0.0.1' 74537 1))"},
          {"PID.toPort", "'127.0.0.1' p 1 1", "error(kernel(type 'PID.toPort' ['127.0.0.1' p 1 1 _] 'Int' 2"},
          {"Fault.getEntityCond", "atom", "[normal]"},
          {"VirtualSite.newMailbox", "", "error(system('VSnewMailbox: virtual sites not configured'))"},
          {"VirtualSite.initServer", "x", "error(system('VSinitServer: virtual sites not configured'))"},
          {"DPMisc.slowNet", "1 2", "ok"},
          {"DPMisc.dvset", "1 2", "ok"},
          {"startTmp", "1 2", "ok"},
          {"startTmp", "1 x", "error(kernel(type startTmp [1 x] 'Int' 2"},
          {"startTmp", "x 2", "error(kernel(type startTmp [x 2] 'Int' 1"},
      });
  // The two messages are the whole output of the table, so the calls that raise an error print
  // nothing besides.
  EXPECT_EQ(site.printed(),
            "Slownet not installed\n*** Warning: has no effect - you must compile with DEBUG_KELMIR\n");

  // Two ports made from the same address, port, time and number have to be one entity. The time
  // 4000000000 is above 2^31 - 1, so it is kept only if it is read as unsigned.
  for (const char* name : {"A", "B"}) site.let(name, "PID.toPort", "'127.0.0.1' 9100 4000000000 1");
  EXPECT_EQ(site.call("System.eq", "A B"), "true");
  // A time that takes more than 32 bits is read as the largest that does not.
  site.let("Far", "PID.toPort", "'127.0.0.1' 9100 1099511627776 1");
  site.let("Last", "PID.toPort", "'127.0.0.1' 9100 4294967295 1");
  // Far against A has to be false, which shows that the time takes part in the comparison and that
  // Far and Last are not equal merely because everything is.
  EXPECT_EQ(site.call("System.eq", "Far Last") + site.call("System.eq", "Far A"), "truefalse");
  site.send(own, "hello");
  site.call("PID.received", "First|_");
  EXPECT_EQ(site.show("First"), "hello");
}

// The layer lets go of the stream's head once a program has it, and once no program holds it any more a later
// taker gets what comes after.
TEST(Modules, TheFirstToTakeTheTicketsStreamGetsItWhole) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  site.send(site.ticket(), "1");
  site.call("PID.received", "All");
  site.send(site.ticket(), "2");
  // All was taken between the two messages, and its stream has to hold the one before as well as
  // the one after.
  site.call("Value.'='", "All 1|2|_");
  // Both steps are needed: the drop takes away the program's last reference, and only the
  // collection lets the layer notice that the head is gone.
  site.drop("All");
  site.collect();
  // Messages 1 and 2 went with the old head, so the first element that Later can get is the 3 sent
  // below.
  site.call("PID.received", "Later");
  site.send(site.ticket(), "3");
  site.call("Value.'='", "Later Next|_");
  EXPECT_EQ(site.show("Next"), "3");
}

// While a program holds the head, every taker gets the stream from there: the same variable again, another
// one, and a space.
TEST(Modules, WhileAProgramHoldsTheTicketsStreamEveryTakerGetsItWhole) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  site.send(site.ticket(), "1");
  site.call("PID.received", "All");
  site.send(site.ticket(), "2");
  // The collection must not count as the end of the head here, because All still refers to it.
  site.collect();
  // All is already bound to the stream, so this call has to unify it with the very same stream.
  // The unit in Again shows that the thread got past the call.
  site.start(
      "putConstant All x0; callBI PID.received x0; putConstant Again x0; putConstant unit x1; unify x0 x1");
  EXPECT_EQ(site.show("Again"), "unit");
  site.call("PID.received", "Other");
  EXPECT_EQ(site.call("System.eq", "All Other"), "true");
  // The script takes the stream inside the space and leaves it as the root of the space, which the
  // merge below hands to the top level.
  site.evaluate(
      "proc script/1 x0; callBI PID.received x0; return; end\n"
      "callBI Space.new x0 x0; putConstant S x1; unify x0 x1");
  site.let("InSpace", "Space.merge", "S");
  site.call("Value.'='", "InSpace First|Second|_");
  EXPECT_EQ(site.show("First#Second"), "1#2");
}

// A space that takes the stream and fails has not had it: the head stays for the next taker.
TEST(Modules, ASpaceThatFailsLeavesTheTicketsStreamWhole) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  site.send(site.ticket(), "1");
  site.evaluate(
      "proc script/1 x0\n"
      "  callBI PID.received x0\n"
      "  failure\n"
      "end\n"
      "callBI Space.new x0 x0; putConstant S x1; unify x0 x1");
  // The answer also makes sure that the space has taken the stream and failed before the top level
  // asks for it.
  EXPECT_EQ(site.call("Space.ask", "S"), "failed");
  site.call("PID.received", "All");
  site.send(site.ticket(), "2");
  site.call("Value.'='", "All First|Second|_");
  EXPECT_EQ(site.show("First#Second"), "1#2");
}

TEST(Modules, WithoutAnAddressThereIsNoTicket) {
  QX_IN_PRIVATE_NETWORK();
  std::vector<Socket> taken;
  // This takes 9000 to 9490, which is 491 ports, and leaves the site none to listen on.
  for (uint16_t port = 9000; port <= 9490; ++port) taken.push_back(Socket::listenOn(port));
  SiteProcess site(false);
  defineProcedures(site);
  // The calls that need an address raise an error, while a watcher on a local variable can still
  // be installed and the variable can still be bound.
  expectResults(site, {{"PID.get", "", "error(system(getPidUname))"},
                       {"PID.toPort", "'127.0.0.1' 9000 1 1", "error(system(getPidUname))"},
                       {"Fault.distHandlerInstall", "watcher(cond:[permFail] entity:X) W", "true"},
                       {"Value.'='", "X 1", "ok"}});
  // Removing the last socket closes it, so 9490 is the one port in the range that a new site can
  // get.
  taken.pop_back();
  EXPECT_EQ(SiteProcess().ticket().port, 9490);
}

TEST(Modules, FaultSpecifications) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  defineProcedures(site);
  site.let("C", "Cell.new", "0");
  // The new thread binds T to itself and then waits for a variable that nothing binds. T thus
  // stays a live thread that handlers can name, and the evaluation ends once T is known.
  site.evaluate("thread after; callBI Thread.this x0; putConstant T x1; unify x0 x1\n" + waitFor("Never") +
                "return\nafter: " + waitFor("T"));
  const char *install = "Fault.distHandlerInstall", *remove = "Fault.distHandlerDeInstall";
  // Varies only the thread and the conditions, so that the rows below can tell whether a second
  // handler for the same entity meets the first.
  const auto single = [](const std::string& thread, const std::string& conditions = "[permFail]") {
    return "injector(cond:" + conditions + " entityType:single entity:C 'thread':" + thread + ")";
  };
  const std::string forAll = "safeInjector(cond:[permFail tempFail] entityType:all 'thread':all)";
  // The rows after the incorrect ones share state, so their order matters. The watcher for
  // permFail and tempFail is not removed by a specification with permFail alone. For C, the thread
  // T, the current thread and all threads have a place each, and a taken place answers false to
  // another install. The place for all entities and all threads is taken from the start, so
  // installing there succeeds only after a removal.
  expectResults(
      site, {
                {install, "1 W", Incorrect},
                {install, "observer(cond:[permFail] entity:C) W", Incorrect},
                {install, "watcher(cond:[permFail]) W", Incorrect},
                {install, "watcher(cond:nil entity:C) W", Incorrect},
                {install, "watcher(cond:any entity:C) W", Incorrect},
                {install, "watcher(cond:[broken] entity:C) W", Incorrect},
                {install, "watcher(cond:[permFail] entity:C) H", Incorrect},
                {install, "siteWatcher(cond:[remoteProblem(permAll)] entity:C) W", Incorrect},
                {install, "netWatcher(cond:[tempFail] entity:C) W", Incorrect},
                {install, "injector(cond:[permFail] entityType:all 'thread':this) H", Incorrect},
                {install, "injector(cond:[remoteProblem(permAll)] entityType:all 'thread':all) H", Incorrect},
                {install, "injector(cond:[permFail] entityType:single entity:C 'thread':all prop:maybe) H",
                 Incorrect},
                {"InterFault.interDistHandlerInstall", single("all") + " H", Incorrect},

                {install, "siteWatcher(cond:[permFail(info:state) tempFail(info:owner)] entity:C) W", "true"},
                {remove, "watcher(cond:[permFail] entity:C) W", "false"},
                {remove, "watcher(cond:[permFail tempFail] entity:C) W", "true"},
                {install, "watcher(cond:[permFail] entity:5) W", "true"},
                {remove, "watcher(cond:any entity:_) W", "false"},
                {install, single("T") + " H", "true"},
                {install, single("T", "nil") + " H", "false"},
                {install, single("this") + " H", "true"},
                {install, single("all") + " H", "true"},
                {install, single("all") + " H", "false"},
                {remove, single("T", "any") + " any", "true"},
                {remove, single("T") + " H", "false"},
                {install, forAll + " H", "false"},
                {remove, forAll + " H", "true"},
                {install, forAll + " H", "true"},
            });

  // The condition holds a variable that is still unbound, so the install has to wait for it. The
  // second thread binds Which, and only then can Installed become true.
  site.start(
      "putConstant watcher(cond:[remoteProblem(Which)] entity:C) x0; putConstant W x1\n"
      "callBI Fault.distHandlerInstall x0 x1 x0; putConstant Installed x1; unify x0 x1");
  site.start(unify("Which", "tempAll"));
  EXPECT_EQ(site.show("Installed"), "true");
}

// The top level makes its variable distributed for a watcher. A space cannot do so with its own, so nothing
// is installed on that, and the install says so.
TEST(Modules, AWatcherOnAVariableOfASpaceIsNotInstalled) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  defineProcedures(site);
  // Install and removal both answer true at the top level, which gives the space's answers below
  // something to differ from and leaves no watcher behind.
  expectResults(site, {{"Fault.distHandlerInstall", "watcher(cond:[permFail] entity:X) W", "true"},
                       {"Fault.distHandlerDeInstall", "watcher(cond:[permFail] entity:X) W", "true"}});
  // The variable in x3 is created by the script, so it belongs to the space. The three answers go
  // into one tuple, in the order of the calls.
  site.evaluate(
      "proc script/1 x0\n"
      "  putRecord watcher [cond entity] x1; setConstant [permFail]; setVariable x3; putConstant W x2\n"
      "  callBI Fault.distHandlerInstall x1 x2 x4; callBI InterFault.interDistHandlerInstall x1 x2 x5\n"
      "  callBI Fault.distHandlerDeInstall x1 x2 x6\n"
      "  putRecord '#' 3 x1; setValue x4; setValue x5; setValue x6; unify x0 x1; return\n"
      "end\n"
      "callBI Space.new x0 x0; putConstant S x1; unify x0 x1");
  EXPECT_EQ(site.call("Space.ask", "S"), "succeeded");
  EXPECT_EQ(site.call("Space.merge", "S"), "false#false#false");
}

TEST(Modules, InterFaultWaitsForTheLayer) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site(false);
  defineProcedures(site);
  // T is a thread that waits for good, so that a handler can name it for as long as the test runs.
  site.start("callBI Thread.this x0; putConstant T x1; unify x0 x1\n" + waitFor("Never"));
  const char *install = "InterFault.interDistHandlerInstall",
             *remove = "InterFault.interDistHandlerDeInstall";
  const std::string handler = "injector(cond:[permFail] entityType:single entity:X 'thread':T) H";
  // The answers have to be right before the layer runs: a repeated install and a repeated removal
  // are both false. The watcher of the last row is left in place for the end of the test.
  expectResults(site, {{install, handler, "true"},
                       {install, handler, "false"},
                       {remove, handler, "true"},
                       {remove, handler, "false"},
                       {install, "watcher(cond:[permFail] entity:X) W", "true"}});
  // The watcher and its variable have to survive a collection while they wait for the layer.
  site.collect();
  // Port 9000 is still free, so none of the calls above has started the layer. The socket is a
  // temporary and closes at once, which leaves the port to the site.
  EXPECT_NO_THROW(Socket::listenOn(9000));

  // This call needs the layer, and no site of the test listens on 9399, so a send to Dead must
  // find a problem. X becomes Dead only after the watcher was installed on it.
  site.let("Dead", "PID.toPort", "'127.0.0.1' 9399 1 1");
  site.start(unify("X", "Dead"));
  site.call("Port.send", "Dead 1");
  EXPECT_EQ(site.await("Fired"), "[permFail]");
}

TEST(Modules, WithoutTheDefaultHandlerProblemsAreNotRaised) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site(false);
  defineProcedures(site);
  site.call("Property.put", "'kelmir.seifHandler' false");
  const std::string forAll = "injector(cond:[permFail] entityType:all 'thread':all)";
  // With the property off there is nothing to remove, so the answer is false, whereas in
  // FaultSpecifications the removal for all entities and threads answers true on a site with its
  // defaults.
  expectResults(site, {{"Fault.distHandlerDeInstall", forAll + " any", "false"}});
  site.let("Dead", "PID.toPort", "'127.0.0.1' 9399 1 1");
  site.call("Port.send", "Dead 1");
  EXPECT_BECOMES(conditionsOf(site, "Dead"), "[permFail]");
  // The send waits, since no handler takes its place.
  site.start("putConstant Dead x0; putConstant 2 x1; callBI Port.send x0 x1");
  // The waiting thread has to survive the collection, and it must not raise an error in place of
  // waiting.
  site.collect();
  EXPECT_EQ(site.raised(), "");
  expectResults(site, {{"Fault.distHandlerInstall", forAll + " H", "true"}});
  site.start("putConstant Dead x0; putConstant 3 x1; callBI Port.send x0 x1");
  // The handler serves both sends that wait, and the first of them binds Fired.
  EXPECT_TRUE(eventually([&] { return site.show("Fired") == "send(2)" || site.show("Fired") == "send(3)"; }));
}

TEST(Modules, CloseSaysGoodbyeAndCrashDoesNot) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess home, closing, crashing;
  home.give(closing, "X");
  home.give(crashing, "Y");
  // The process ends inside the call, so no answer comes back and the call throws. The exit codes
  // below tell the two endings apart.
  EXPECT_ANY_THROW(closing.call("DPMisc.close", "50000"));
  EXPECT_ANY_THROW(crashing.call("DPMisc.crash"));
  EXPECT_EQ(closing.waitForExit(), 0);
  EXPECT_EQ(crashing.waitForExit(), 1);
  // X is a plain variable again, since the site that closed gave up its reference. The site that
  // crashed said nothing, so Y is still managed for it.
  EXPECT_BECOMES(home.show("X#Y"), "_<simple>#_<dist:mgr>");
}

}  // namespace
