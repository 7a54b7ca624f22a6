// Sites that die, and what the others make of it.

#include <csignal>
#include <cstdlib>
#include <optional>

#include "tests/emulator/libdp/sites_test.h"

namespace {

const std::string AllConditions = "[tempFail permFail remoteProblem(permAll) remoteProblem(permSome)]";

// Defines the procedures Watcher and Handler, which report to the site's own ticket. The second then waits
// for Resume.
void defineReporters(SiteProcess& site) {
  site.let("Self", "PID.toPort", site.ticket().text());
  site.start(R"(
    proc watcher/2 x0; putConstant Self x0; callBI Port.send x0 x1; return; end
    putConstant Watcher x1; unify x0 x1
    proc handler/3 x0
      putRecord '#' 2 x3; setValue x1; setValue x2; putConstant Self x0; callBI Port.send x0 x3
      putConstant Resume x0; callBI Value.wait x0; return
    end
    putConstant Handler x1; unify x0 x1)");
}

void watch(SiteProcess& site, const std::string& entity, const std::string& conditions = AllConditions) {
  EXPECT_EQ(
      site.call("Fault.distHandlerInstall", "watcher(cond:" + conditions + " entity:" + entity + ") Watcher"),
      "true");
}

std::string injector(const std::string& entity, const std::string& more = "") {
  return "injector(cond:[tempFail permFail] entityType:single entity:" + entity + " 'thread':all " + more +
         ")";
}

// Nothing else has been reported.
void expectNoMoreReports(SiteProcess& site) {
  site.call("Port.send", "Self nothing");
  EXPECT_EQ(site.received(), "nothing");
}

// Returns once the other site has dealt with all that this one has sent it.
void flush(SiteProcess& from, SiteProcess& to) {
  from.send(to.ticket(), "flushed");
  EXPECT_EQ(to.received(), "flushed");
}

// A cell C and a lock L that the first site has given to the others.
template <size_t Count>
struct SharingSites : std::array<SiteProcess, Count> {
  SharingSites() {
    SiteProcess& home = this->front();
    home.let("C", "Cell.new", "0");
    home.let("L", "Lock.new");
    for (SiteProcess& site : *this) {
      defineReporters(site);
      if (&site == &home) continue;
      home.give(site, "C");
      home.give(site, "L");
    }
  }

  std::array<SiteProcess, Count>& all() { return *this; }
};

const std::string EnterAndStay = locked("L", unify("Inside", "unit") + waitFor("Leave"));

TEST(Failures, ALockOutlivesItsHolderAndACellDoesNot) {
  QX_IN_PRIVATE_NETWORK();
  SharingSites<4> sites;
  SiteProcess &home = sites[0], &holder = sites[1], &waiter = sites[2], &bystander = sites[3];
  holder.call("Cell.assign", "C 1");
  holder.start(EnterAndStay);
  holder.await("Inside");
  for (SiteProcess* site : {&home, &bystander}) {
    watch(*site, "L");
    watch(*site, "C");
  }
  flush(bystander, home);
  holder.signal(SIGSTOP);
  waiter.start(EnterAndStay);
  for (int thread = 0; thread < 2; ++thread) waiter.start("putConstant C x0; callBI Cell.assign x0 x0");
  flush(waiter, home);
  for (SiteProcess* site : {&home, &waiter, &bystander}) site->collect();
  holder.kill();

  EXPECT_BECOMES(waiter.show("Inside"), "unit");
  EXPECT_EQ(home.received(2), "[remoteProblem(permAll) permFail(info:state)] [remoteProblem(permSome)]");
  EXPECT_EQ(bystander.received(2),
            "[remoteProblem(permSome) permFail(info:state)] [remoteProblem(permSome)]");
  expectNoMoreReports(home);
  expectNoMoreReports(bystander);
  const std::string exception =
      "system(dp(conditions:[permFail(info:state)] entity:<Cell> op:cellExchange(_ ";
  EXPECT_BECOMES(waiter.raised(), exception + "<Cell>)))\n" + exception + "<Cell>)))");
  EXPECT_EQ(conditionsOf(waiter, "C"), "[permFail]");
  EXPECT_EQ(home.call("Cell.assign", "C 2"), exception + "2)))");

  // With nobody after the holder, the new token is the home's.
  waiter.kill();
  EXPECT_EQ(home.evaluate(locked("L", "") + "putConstant free x0"), "free");
  EXPECT_EQ(bystander.evaluate(locked("L", "") + "putConstant free x0"), "free");
}

TEST(Failures, TokensPassOverSitesThatDieWhileTheyWait) {
  QX_IN_PRIVATE_NETWORK();
  SharingSites<6> sites;
  auto& [home, holder, middle1, middle2, last, tail] = sites.all();
  holder.call("Cell.assign", "C kept");
  holder.start(EnterAndStay);
  holder.await("Inside");
  holder.signal(SIGSTOP);
  for (SiteProcess* site : {&middle1, &middle2, &home, &last, &tail}) {
    site->start(EnterAndStay);
    site->start("putConstant C x0; callBI Cell.access x0 x0; putConstant Content x1; unify x0 x1");
    flush(*site, home);
  }
  for (SiteProcess* site : {&middle2, &middle1, &tail}) site->kill();
  holder.signal(SIGCONT);
  EXPECT_EQ(last.await("Content"), "kept");

  // Until the holder leaves, there is still only one token.
  flush(holder, home);
  EXPECT_THAT(home.show("Inside"), StartsWith("_"));
  for (SiteProcess* site : {&holder, &home, &last}) {
    EXPECT_EQ(site->await("Inside"), "unit");
    site->start(unify("Leave", "unit"));
  }
  EXPECT_EQ(holder.evaluate(locked("L", "") + "putConstant C x0; callBI Cell.access x0 x0"), "kept");
  EXPECT_EQ(conditionsOf(home, "C"), "[remoteProblem(permSome)]");
  EXPECT_EQ(home.printed() + holder.printed() + last.printed(), "");
}

TEST(Failures, TheDeathOfAHomeReachesEveryKindOfProxy) {
  QX_IN_PRIVATE_NETWORK();
  SharingSites<3> sites;
  auto& [home, site, late] = sites.all();
  home.let("P", "Port.new", "_");
  home.defineCounterObject("O");
  for (const char* name : {"P", "O", "X"}) home.give(site, name);
  watch(site, "X");
  home.signal(SIGSTOP);
  site.start(unify("X", "1"));
  site.start(waitFor("O"));
  site.start(locked("L", ""));
  site.collect();
  home.kill();

  EXPECT_EQ(site.received(), "[remoteProblem(permSome) permFail]");
  const std::string raised = site.raised();
  EXPECT_THAT(raised, HasSubstr("system(dp(conditions:[permFail] entity:_<dist:pxy> op:bind(1)))"));
  EXPECT_THAT(raised, HasSubstr("system(dp(conditions:[permFail] entity:_<dist:oprxy> op:objectFetch))"));
  EXPECT_THAT(raised, HasSubstr("system(dp(conditions:[permFail(info:owner)] entity:<Lock> op:'lock'))"));
  EXPECT_EQ(site.await("X"), "system(dp(conditions:[permFail] entity:_<dist:pxy> op:wait))");

  // A watcher that comes late fires at once, and a proxy that comes late knows at once.
  watch(site, "P");
  EXPECT_EQ(site.received(), "[permFail]");
  expectNoMoreReports(site);
  site.give(late, "P");
  EXPECT_EQ(conditionsOf(late, "P"), "[permFail]");

  // Watchers met at once, in one thread, are served by one "defer" thread, the latest first.
  site.start(
      "proc namer/2 x0; move x0 x1; putConstant Self x0; callBI Port.send x0 x1; return; end\n"
      "putConstant Namer x1; unify x0 x1");
  std::string installs;
  for (const char* name : {"P", "C", "L"}) {
    installs += "putConstant watcher(cond:" + AllConditions + " entity:" + name +
                ") x0; putConstant Namer x1; callBI Fault.distHandlerInstall x0 x1 x0\n";
  }
  site.start(installs);
  EXPECT_EQ(site.received(3), "<Lock> <Cell> <Port>");
  expectNoMoreReports(site);
}

TEST(Failures, EveryOperationThatWaitsWhenTheHomeDiesMeetsTheDefaultHandler) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess home, site;
  home.let("L", "Lock.new");
  home.give(site, "L");
  home.start(locked("L", waitFor("Never")));
  site.start(locked("L", ""));
  site.start(locked("L", ""));
  site.collect();
  home.kill();
  const std::string report = "system(dp(conditions:[permFail(info:owner)] entity:<Lock> op:'lock'))";
  std::string raised;
  const auto count = [&] {
    size_t found = 0;
    for (size_t at = 0; (at = raised.find(report, at)) != std::string::npos; at += report.size()) ++found;
    return found;
  };
  EXPECT_TRUE(eventually([&] { return raised += site.raised(), count() == 2; })) << raised;
}

// The handler is told of an operation that waits, and its thread goes on. The operation is still done when
// the token comes, unless the handler's thread tries it again.
TEST(Failures, AHandlerLetsTheThreadOfAWaitingOperationGoOnWhichRetryDoesOnce) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer home(site.ticket());
  const std::string own = site.ticket().bytes();
  defineReporters(site);
  home.send(gift("Retried", reference(15, home.ticket, 7) + '\3'));
  home.send(gift("Skipped", reference(15, home.ticket, 8) + '\3'));
  site.received(2);
  site.call("Fault.distHandlerInstall", injector("Retried", "prop:retry") + " Handler");
  site.call("Fault.distHandlerInstall", injector("Skipped") + " Handler");
  site.start(
      "putConstant Retried x0; putConstant new x1; callBI Cell.exchangeFun x0 x1 x0\n"
      "putConstant Old x1; unify x0 x1");
  site.start("putConstant Skipped x0; putConstant new x1; callBI Cell.assign x0 x1\n" + unify("Went", "on"));
  home.listener.accept().write("not a site");
  EXPECT_EQ(site.received(2),
            "[tempFail(info:owner)]#cellExchange(_ new) [tempFail(info:owner)]#cellExchange(_ new)");

  site.skip(60000);
  for (const char* index : {"07", "08"})
    EXPECT_BYTES(home.nextMessage(), message(24, hex(index) + own + hex("03")));
  for (const char* index : {"07", "08"})
    home.send(message(14, home.ticket.bytes() + hex(index) + hex("01 05")));
  home.send(portSend(0));
  site.received();
  site.start(unify("Resume", "unit"));
  EXPECT_EQ(site.show("Old#Went"), "5#on");
  EXPECT_EQ(site.call("Cell.access", "Retried") + site.call("Cell.access", "Skipped"), "newnew");
  expectNoMoreReports(site);
}

TEST(Failures, AnObjectsHandlersServeItsStateAndRetryWithItsSelf) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess home, site;
  defineReporters(site);
  home.defineCounterObject("O");
  home.give(site, "O");
  EXPECT_EQ(site.call("Fault.distHandlerInstall", injector("O", "prop:retry") + " Handler"), "true");
  site.await("O");
  home.signal(SIGSTOP);
  site.start("putConstant O x0; setSelf x0; inlineAt count x0");
  site.start("putConstant O x0; setSelf x0; putConstant 1 x0; inlineAssign count x0");
  site.collect();
  home.kill();
  const std::string reports =
      "[permFail(info:owner)]#objectAccess(count _) [permFail(info:owner)]#objectAssign(count 1)";
  EXPECT_EQ(site.received(2), reports);
  EXPECT_EQ(site.call("Fault.distHandlerDeInstall", injector("O", "prop:retry") + " any"), "true");
  site.start(unify("Resume", "unit"));
  const std::string raised = site.raised();
  EXPECT_THAT(raised, HasSubstr("entity:<Cell> op:objectAccess(count _)"));
  EXPECT_THAT(raised, HasSubstr("entity:<Cell> op:objectAssign(count 1)"));
}

TEST(Failures, AVariableOutlivesAProxyAndItsWatchersMoveOn) {
  QX_IN_PRIVATE_NETWORK();
  SharingSites<3> sites;
  auto& [home, victim, other] = sites.all();
  home.give(victim, "X");
  home.give(other, "X");
  watch(other, "X");
  for (SiteProcess* site : {&victim, &other}) flush(*site, home);
  victim.kill();
  EXPECT_EQ(other.received(), "[remoteProblem(permSome)]");

  // The home's handler is for its own threads, not for a binding that comes from elsewhere.
  home.call("Fault.distHandlerInstall",
            "injector(cond:[remoteProblem(permSome)] entityType:single entity:X 'thread':all) Handler");
  watch(other, "X", "[permFail]");
  other.start(unify("X", "C"));
  EXPECT_EQ(home.await("X"), "<Cell>");
  other.await("X");
  home.kill();
  EXPECT_EQ(other.received(), "[permFail(info:owner)]");
}

// A space that installs a watcher on a variable whose home has died finds its conditions met at once, and the
// watcher runs in that space: what it binds outside is the space's to keep until the space is merged.
TEST(Failures, AWatcherRunsInTheSpaceThatFindsItsConditionsMet) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess home, site;
  home.give(site, "X");
  home.kill();
  EXPECT_BECOMES(conditionsOf(site, "X"), "[remoteProblem(permSome) permFail]");
  site.evaluate(
      "proc script/1 x0\n"
      "  proc watcher/2 x2; putConstant Told x0; unify x0 x1; return; end\n"
      "  putConstant watcher(cond:[permFail] entity:X) x1; callBI Fault.distHandlerInstall x1 x2 x1\n"
      "  unify x0 x1; return\n"
      "end\n"
      "callBI Space.new x0 x0; putConstant S x1; unify x0 x1");
  site.call("Space.askUnsafe", "S Status");
  EXPECT_EQ(site.show("Status"), "blocked(_)");
  EXPECT_THAT(site.show("Told"), StartsWith("_"));
  EXPECT_EQ(site.call("Space.merge", "S"), "true");
  EXPECT_EQ(site.show("Told"), "[remoteProblem(permSome) permFail]");
}

// A space installs a watcher on a cell whose home has died, and fails before the thread that serves deferred
// events has run. That thread belongs to the top level, so a watcher that the top level installs next is
// still served: had it been the space's, it would have died with it and left every later event waiting.
TEST(Failures, ASpaceThatFailsWithAnEventDeferredLeavesTheLaterOnesServed) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess home, site;
  home.let("C", "Cell.new", "0");
  home.let("L", "Lock.new");
  home.give(site, "C");
  home.give(site, "L");
  home.kill();
  EXPECT_BECOMES(conditionsOf(site, "C"), "[permFail]");
  EXPECT_BECOMES(conditionsOf(site, "L"), "[permFail]");
  site.evaluate(
      "proc script/1 x0\n"
      "  proc ignore/2 x2; return; end\n"
      "  putConstant watcher(cond:[permFail] entity:C) x1; callBI Fault.distHandlerInstall x1 x2 x1\n"
      "  failure\n"
      "end\n"
      "callBI Space.new x0 x0; putConstant S x1; unify x0 x1");
  EXPECT_EQ(site.call("Space.ask", "S"), "failed");
  EXPECT_EQ(site.evaluate("proc watcher/2 x2; putConstant Told x0; unify x0 x1; return; end\n"
                          "putConstant watcher(cond:[permFail] entity:L) x1\n"
                          "callBI Fault.distHandlerInstall x1 x2 x0"),
            "true");
  EXPECT_EQ(site.show("Told"), "[permFail(info:owner)]");
}

// A site that takes part in a lock's chain, or holds a proxy of a variable, has a problem for a while. The
// home tells the other site, which asked, of the problem and of its end.
TEST(Failures, ATemporaryProblemOfAnotherSiteIsToldAndTakenBack) {
  QX_IN_PRIVATE_NETWORK();
  const std::pair<const char*, std::string> rows[] = {{"L", hex("0b 1d 02")}, {"X", hex("07 1d 03")}};
  for (const auto& row : rows) {
    const char* const entity = row.first;
    const std::string& joining = row.second;
    SharingSites<2> sites;
    SiteProcess &home = sites[0], &other = sites[1];
    FakePeer troubled(home.ticket());
    home.give(other, "X");
    watch(other, entity, "[remoteProblem(tempSome)]");
    other.call("Fault.distHandlerInstall",
               "injector(cond:[remoteProblem(tempSome)] entityType:single entity:" + std::string(entity) +
                   " 'thread':all) Handler");
    flush(other, home);
    home.send(troubled.ticket, entity);
    const Socket socket = troubled.listener.accept();
    troubled.send(joining + troubled.ticket.bytes());
    troubled.send(portSend(0));
    home.received();
    socket.write("not a site");
    EXPECT_EQ(other.received(), "[remoteProblem(tempSome)]") << entity;
    EXPECT_EQ(conditionsOf(other, entity), "[remoteProblem(tempSome)]");
    home.skip(60000);
    troubled.accept();
    EXPECT_BECOMES(conditionsOf(other, entity), "[normal]") << entity;
  }
}

TEST(Failures, ARestartOnTheSamePortFailsTheOldTicket) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess client, other;
  SiteProcess first;
  const Ticket old = first.ticket();
  first.kill();
  EXPECT_TRUE(eventually([&] { return std::time(nullptr) > old.timeStamp; }));
  SiteProcess second;
  ASSERT_EQ(second.ticket().port, old.port);

  // One finds out by connecting, and the other by hearing of the new process.
  for (SiteProcess* site : {&client, &other}) site->let("Old", "PID.toPort", old.text());
  client.call("Port.send", "Old lost");
  other.send(second.ticket(), "new");
  for (SiteProcess* site : {&client, &other}) EXPECT_BECOMES(conditionsOf(*site, "Old"), "[permFail]");
  EXPECT_EQ(second.received(), "new");
}

// The home gives its cell's contents to the peer, and asks for them back before the peer has said that it got
// them: the home has passed the contents on, whatever its own place in the chain says.
TEST(Failures, ContentsThatTheHomeHasPassedOnDieWithTheSiteThatGotThem) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  std::optional<FakePeer> peer(std::in_place, site.ticket());
  const Ticket dead = peer->ticket;
  site.let("C", "Cell.new", "0");
  site.send(dead, "C");
  peer->nextMessage();
  peer->send(message(11, number(1) + dead.bytes()));
  EXPECT_THAT(toHex(peer->nextMessage()), StartsWith("0e"));
  site.start("putConstant C x0; putConstant 1 x1; callBI Cell.exchangeFun x0 x1 x2");
  EXPECT_THAT(toHex(peer->nextMessage()), StartsWith("0c"));

  peer.reset();
  FakePeer(site.ticket(), {dead.port, dead.timeStamp + 1, dead.pid}).send(portSend(1));
  EXPECT_EQ(site.received(), "1");
  EXPECT_BECOMES(conditionsOf(site, "C"), "[remoteProblem(permAll) permFail]");
}

// Process ids come round again, so a process that takes the port in the same second may have a smaller one.
TEST(Failures, AProcessThatSpeaksForItselfIsTheLaterOnItsPortWhateverItsId) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  const Ticket first{9400, 1000, 32767};
  FakePeer(site.ticket(), first).send(portSend(1));
  EXPECT_EQ(site.received(), "1");

  FakePeer second(site.ticket(), {first.port, first.timeStamp, 300});
  second.send(portSend(2));
  ASSERT_EQ(site.received(), "2");
  site.let("Second", "PID.toPort", second.ticket.text());
  site.call("Port.send", "Second 3");
  EXPECT_BYTES(second.nextMessage(), portSend(3));

  // Nothing holds the first any more, and yet it stays failed.
  site.collect();
  site.let("First", "PID.toPort", first.text());
  EXPECT_BECOMES(conditionsOf(site, "First"), "[permFail]");
}

// An earlier process that is heard of only after the later one is failed at once, and stays so when nothing
// holds either of them.
TEST(Failures, AnEarlierProcessHeardOfAfterTheLaterStaysFailed) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  const Ticket later{9400, 2000, 77};
  const Ticket earlier{9400, 1000, 77};
  site.let("Later", "PID.toPort", later.text());
  site.let("Earlier", "PID.toPort", earlier.text());
  EXPECT_BECOMES(conditionsOf(site, "Earlier"), "[permFail]");
  site.drop("Later");
  site.drop("Earlier");
  site.collect();
  site.let("Earlier", "PID.toPort", earlier.text());
  EXPECT_BECOMES(conditionsOf(site, "Earlier"), "[permFail]");
}

// A peer pays with the credit of ever later processes on one port. Once nothing uses them, the newest one
// tells that the others have failed, and no record of them is kept; nor of more than so many pairs that
// nothing uses, or of the ids of more than so many processes of one second, or, between collections, of
// more than so many processes.
TEST(Failures, WhatIsKeptOfOtherProcessesIsBoundedByTheirPorts) {
  QX_IN_PRIVATE_NETWORK();
  SiteProcess site;
  FakePeer peer(site.ticket());
  const auto payWithCreditOf = [&](uint32_t count, auto minter) {
    for (uint32_t each = 0; each < count; ++each) {
      peer.send(hex("01 1e") + Ticket(minter(each)).bytes() + portSend(0).substr(2));
    }
    site.received(count);
  };
  const auto conditionsOfProcess = [&](const Ticket& ticket) {
    site.let("P", "PID.toPort", ticket.text());
    return conditionsOf(site, "P");
  };

  // Where the site collects at every chance, each frame costs a collection, and a flood between collections
  // cannot be had: the questions are asked with fewer processes, and the last is left out.
  const char* collectsAtEveryChance = std::getenv("QX_GC_STRESS");
  const bool stress = collectsAtEveryChance && std::string_view(collectsAtEveryChance) == "1";
  const uint32_t processes = stress ? 300 : 3000;
  payWithCreditOf(processes, [](uint32_t each) { return Ticket{9401, 1000 + each, 77}; });
  site.collect();
  EXPECT_EQ(site.sites(), "3 3");
  EXPECT_BECOMES(conditionsOfProcess({9401, 1000 + processes / 2, 77}), "[permFail]");
  site.let("Newest", "PID.toPort", Ticket{9401, 1000 + processes - 1, 77}.text());
  EXPECT_EQ(conditionsOf(site, "Newest"), "[normal]");

  payWithCreditOf(stress ? 1100 : 2000, [](uint32_t each) {
    return Ticket{static_cast<uint16_t>(9402 + each), 1000, 77};
  });
  site.collect();
  EXPECT_EQ(site.sites(), std::to_string(4 + 1024) + " " + std::to_string(3 + 1024));

  // Of one second, the ids of only so many earlier processes are kept. Beyond them, every other process of
  // that second is taken for an earlier one.
  payWithCreditOf(20, [](uint32_t each) { return Ticket{9300, 1000, 100 + each}; });
  EXPECT_EQ(conditionsOfProcess({9300, 1000, 117}), "[normal]");
  EXPECT_BECOMES(conditionsOfProcess({9300, 1000, 118}), "[permFail]");
  EXPECT_BECOMES(conditionsOfProcess({9300, 1000, 116}), "[permFail]");

  if (stress) return;
  payWithCreditOf(25000, [](uint32_t each) { return Ticket{9401, 5000 + each, 77}; });
  EXPECT_LT(std::stoi(site.sites()), 15000);
}

}  // namespace
