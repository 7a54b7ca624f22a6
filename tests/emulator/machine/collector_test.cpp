/*
 * Builds terms, names, arities and code, collects, and checks that what is still reachable reads
 * as before and what is not has gone. Terms are mostly held through the names that define gives
 * them, because a collection moves heap terms and a C++ local is not updated unless it is
 * registered. The tests of reachability first give a thing one holder, then drop its other names,
 * collect, and go back through the holder. Others compare counts of names, arities and code areas
 * with those taken after a first collection. The last test drives the scheduler by hand to watch
 * the size of the heap.
 */
#include "gc/collector.h"

#include <pthread.h>

#include <array>
#include <functional>

#include "code/breakpoints.h"
#include "code/liveness.h"
#include "gc/side_tables.h"
#include "include/qx.h"
#include "machine/future.h"
#include "os/status_word.h"
#include "scheduler/scheduler.h"
#include "scheduler/time_slice.h"
#include "support/config.h"
#include "terms/arity.h"
#include "terms/list.h"
#include "tests/emulator/machine/term_graph.h"
#include "tests/support/machine/machine_test.h"

namespace {

class Collector : public MachineTest {
 protected:
  // With released chunks poisoned, a reference that the collector has failed to update is not left
  // reading its old contents by luck.
  Collector() { qx_poisonReleasedChunks(true); }

  // Running the machine may collect (at every slice, in the stress mode), which moves every term: what a
  // builtin makes is named at once, and read back by its name only after the last run.
  void make(const std::string& name, const char* builtin, const char* inputs = "") {
    call(builtin, inputs);
    define(name, term("Out"));
  }
};

// Back stays a free variable while cells, arrays, closures, an object and others are built around
// it, and is then bound to the graph that has them as leaves. This closes cycles through many
// kinds of holder, which a copy must follow without looping or duplicating.
TEST_F(Collector, RandomGraphsOfEveryKindStayIsomorphic) {
  // The fixed seed makes every run build the same forty graphs.
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    define("Back", qx_makeVariable());
    define("Name", qx_makeName(machine.rootBoard));
    make("Dictionary", "Dictionary.new");
    call("Dictionary.put", "Dictionary Name Back");
    evaluate("putConstant Back x0; proc closure/0 x0 (x0); return; end");
    define("Closure", result());
    for (const char* name : {"ooFastMeth", "ooDefaults", "ooAttr", "ooFallback"})
      define(std::string("N") + name, qx_uniqueNameFromString(name));
    make("Methods", "Dictionary.new");
    make("Defaults", "Dictionary.new");
    make("Class", "Class.new",
         "c(NooFastMeth:Methods NooDefaults:Defaults NooAttr:a(count:Back) NooFallback:f(apply:Closure)) "
         "false "
         "false");
    make("Object", "Object.newObject", "Class");
    make("Space", "Space.new", "$Value.wait");
    ASSERT_TRUE(qx_as<ObjectRecord>(term("Object")) && qx_as<SpaceConst>(term("Space"))) << show("Out");
    const std::array<const char*, 3> made[] = {{"ACell", "Cell.new", "Back"},
                                               {"AnArray", "Array.new", "1 3 Back"},
                                               {"AChunk", "Chunk.new", "c(Name:Back)"},
                                               {"APort", "Port.new", "_"},
                                               {"ALock", "Lock.new", ""},
                                               {"Bits", "BitArray.new", "1 9"},
                                               {"Bytes", "ByteString.make", "bytes"}};
    for (const auto& [name, builtin, inputs] : made) make(name, builtin, inputs);
    // The leaves are read in a loop of their own, since making a later one can move those made
    // before it.
    std::vector<TermWord> leaves;
    for (const auto& [name, builtin, inputs] : made) leaves.push_back(term(name));
    for (const char* name : {"Dictionary", "Closure", "Class", "Object", "Space", "1.5",
                             "12345678901234567890", "$Value.wait", "Name", "_"})
      leaves.push_back(term(name));
    leaves.push_back(qx_makeFuture(machine.rootBoard, term("Closure")));
    leaves.push_back(heapNew<ForeignPointerConst>(&random)->term());
    TermWord graph = qx_makeList(makeRandomGraph(random, 60, std::move(leaves)));
    qx_bindVarUntrailed(term("Back"), graph);
    // The description is taken before the first collection, so that both collections are measured
    // against the graph as it was built.
    const std::string before = describeGraph(graph);
    // Registering the same address twice must count twice. Each of the two rounds collects and
    // then takes one registration away, so the second collection still finds the graph by the one
    // that is left, and a third removal answers false.
    qx_gcProtect(&graph);
    qx_gcProtect(&graph);
    for (int collection = 0; collection < 2; ++collection) {
      collect();
      ASSERT_EQ(describeGraph(graph), before);
      EXPECT_TRUE(qx_gcUnprotect(&graph));
    }
    EXPECT_FALSE(qx_gcUnprotect(&graph));
  }
}

// The nest is a million pairs deep through its heads, and the list a million long through its
// tails. A stack of 256 KiB has 262,144 bytes, about a quarter of a byte for each level, so a
// collector that recursed along either direction would overflow it.
TEST_F(Collector, LongAndDeepTermsNeedNoStack) {
  TermWord nest = atoms::nil;
  for (int depth = 0; depth < 1'000'000; ++depth) nest = qx_makePair(nest, atoms::nil);
  define("Both", qx_makePair(nest, qx_makeIntList(1'000'000)));
  pthread_attr_t smallStack;
  pthread_attr_init(&smallStack);
  pthread_attr_setstacksize(&smallStack, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &smallStack, [](void*) -> void* { return qx_garbageCollect(), nullptr; }, nullptr),
            0);
  // The terms may be read only after the collecting thread has ended.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&smallStack);
  int expected = 0;
  for (const TermWord element : ListElements(qx_tail(term("Both"))))
    ASSERT_EQ(element, qx_makeSmallInt(++expected));
  // The loop alone would also pass on a list that had been cut short, so the count is checked as
  // well.
  EXPECT_EQ(expected, 1'000'000);
}

// The thread stops in the match because Key is free, and the collection takes place while it
// waits. Afterwards N must still be found twice: as a key in the match table, to reach right, and
// as a feature of the record, to read found.
TEST_F(Collector, NamesKeepTheirPlacesInAritiesAndMatchTables) {
  define("N", qx_makeName(machine.rootBoard));
  EXPECT_EQ(evaluate(R"(putConstant r(N:found a:1) x0; putConstant Key x1; match x1 wrong N=>right
                 wrong: failure
                 right: callBI Value.'.' x0 x1 x0)"),
            "suspended");
  collect();
  bind("Key", "N");
  EXPECT_EQ(outcome(), "found");
}

// The names that every load of a pickle and every copy of code makes afresh. The collector frees them once
// nothing reaches them; these are the ways to reach one, each with the way back to it. N names it while it is
// put in its place.
TEST_F(Collector, AReclaimableNameLivesWhileSomethingReachesIt) {
  config.gcCodeCycles = 1;  // Every collection frees the code that it does not reach.
  // Its second argument sits in x1 while the thread waits for the third, so a suspended call of it
  // is a holder of whatever is passed there. Only then is the first argument unified with it.
  define("Waiting", procedure(3, "callBI Value.wait x2; unify x0 x1; return"));
  const std::tuple<const char*, std::function<TermWord()>, std::function<TermWord()>> holders[] = {
      {"a field", [this] { return qx_makeTuple(qx_atomFromString("f"), {term("N")}); },
       [this] { return RecordView(term("Held"))[0]; }},
      {"a label", [this] { return qx_makeTuple(term("N"), {atoms::nil}); },
       [this] { return RecordView(term("Held")).label(); }},
      {"a feature",
       [this] {
         return qx_makeRecord(qx_atomFromString("r"), {{term("N"), atoms::nil}});
       },
       [this] { return RecordView(term("Held")).arity().features().at(0); }},
      {"a dictionary",
       [this] {
         call("Dictionary.new");
         define("D", term("Out"));
         call("Dictionary.put", "D N v");
         return term("D");
       },
       [this] {
         call("Dictionary.keys", "Held");
         return qx_head(term("Out"));
       }},
      {"a property",
       [this] {
         call("Property.put", "'held.name' N");
         return atoms::nil;
       },
       [this] {
         call("Property.get", "'held.name'");
         return term("Out");
       }},
      {"a constant in code", [this] { return procedure(1, "putConstant N x1; unify x0 x1; return"); },
       [this] {
         evaluate("putConstant Held x1; putConstant Back x0; call x1 1");
         return term("Back");
       }},
      {"a waiting thread",
       [this] {
         define("Go", qx_makeVariable());
         define("Back", qx_makeVariable());
         qx_newRunnableThread(machine.rootBoard)
             ->stack->pushCall(term("Waiting"), {term("Back"), term("N"), term("Go")});
         // The thread must have run as far as its wait, so that the name is held by a suspended
         // thread.
         runUntilIdle();
         return atoms::nil;
       },
       [this] {
         bind("Go", "unit");
         return term("Back");
       }},
  };
  // Once N is overwritten, the holder is the only way left to the name. The text shows that its
  // place has not been reused, since a newcomer would print as other, and the comparison shows
  // that it is the same name and not a copy.
  for (const auto& [holder, hold, back] : holders) {
    define("N", qx_makeCopyableName("kept"));
    const TermWord name = term("N");  // It does not move.
    define("Held", hold());
    define("N", atoms::nil);
    collect();
    // These take the place of a name that has been freed by mistake.
    for (int other = 0; other < 1000; ++other) qx_makeCopyableName("other");
    collect();
    const TermWord reached = qx_deref(back());
    EXPECT_EQ(show(reached), "<N: kept>") << holder;
    EXPECT_EQ(reached, name) << holder;
  }
}

// They lie outside the heap, but a program that makes nothing else must still have them collected.
TEST_F(Collector, ReclaimableNamesCountTowardsTheThreshold) {
  // The threshold is set just above what remains after a collection, so that earlier garbage does
  // not influence the result.
  collect();
  config.gcThresholdKb = static_cast<int>(qx_heapKilobytesInUse()) + 1024;
  // A request left over from before would make the test pass without heapCheck having noticed
  // anything.
  statusWord.clear(StatusBit::CollectGarbage);
  // The text has 23 characters, so the names hold 1,150,000 bytes of text, more than the 1024 KiB
  // (1,048,576 bytes) of room under the threshold.
  for (int name = 0; name < 50'000; ++name) qx_makeCopyableName("a name of 24 characters");
  heapCheck();
  EXPECT_TRUE(statusWord.has(StatusBit::CollectGarbage));
  collect();
  heapCheck();
  EXPECT_FALSE(statusWord.has(StatusBit::CollectGarbage));
}

// A record whose feature is such a name has an arity of its own, which goes with the name.
TEST_F(Collector, AnArityOfReclaimableNamesGoesWhenNothingReachesIt) {
  // The counts are taken after a collection; otherwise names left by earlier work could be freed
  // later and upset the comparison.
  collect();
  const size_t names = qx_reclaimableNameCount();
  const size_t arities = ArityTable::reclaimableCount();
  TermWord records = atoms::nil;
  for (int record = 0; record < 100; ++record) {
    // The label and the text of the feature are the same each time, but every name is a new one,
    // so a hundred records need a hundred arities.
    records =
        qx_makePair(qx_makeRecord(qx_atomFromString("r"), {{qx_makeCopyableName("f"), atoms::nil}}), records);
  }
  define("Records", records);
  collect();
  EXPECT_EQ(ArityTable::reclaimableCount(), arities + 100);
  define("Records", atoms::nil);
  // The counts are compared after two collections, so the test does not require a single one to
  // free both the names and their arities.
  collect();
  collect();
  EXPECT_EQ(qx_reclaimableNameCount(), names);
  EXPECT_EQ(ArityTable::reclaimableCount(), arities);
}

// The ways to reach a record whose feature is a reclaimable name, each with the way back to the record.
TEST_F(Collector, AnArityOfReclaimableNamesLivesWhileSomethingReachesIt) {
  config.gcCodeCycles = 1;  // Every collection frees the code that it does not reach.
  const std::tuple<const char*, std::function<TermWord(TermWord)>, std::function<TermWord()>> holders[] = {
      {"a field", [](TermWord record) { return qx_makeTuple(qx_atomFromString("f"), {record}); },
       [this] { return RecordView(term("Held"))[0]; }},
      {"a dictionary",
       [this](TermWord record) {
         // A call may collect, which moves what only a local of C++ holds.
         define("R", record);
         call("Dictionary.new");
         define("D", term("Out"));
         call("Dictionary.put", "D k R");
         return term("D");
       },
       [this] {
         call("Dictionary.get", "Held k");
         return term("Out");
       }},
      {"a property",
       [this](TermWord record) {
         define("R", record);
         call("Property.put", "'held.record' R");
         return atoms::nil;
       },
       [this] {
         call("Property.get", "'held.record'");
         return term("Out");
       }},
      {"code that builds it",
       [this](TermWord record) {
         // The code that is made here mentions the feature but not the record. The way back runs
         // it and gets a newly built record, whose arity must be the one that the code has kept.
         define("N", RecordView(record).arity().featureAt(0));
         return procedure(1, "putRecordX r [N] x1; setConstant nil; unify x0 x1; return");
       },
       [this] {
         define("Back", qx_makeVariable());
         evaluate("putConstant Held x1; putConstant Back x0; call x1 1");
         return term("Back");
       }},
  };
  for (const auto& [holder, hold, back] : holders) {
    // The name can be kept in a local across the collections because such names do not move; the
    // record is passed on at once and read back through its holder.
    const TermWord name = qx_makeCopyableName("kept");
    define("Held", hold(qx_makeRecord(qx_atomFromString("r"), {{name, atoms::nil}})));
    define("N", atoms::nil);
    define("R", atoms::nil);
    collect();
    // These take the place of an arity that has been freed by mistake.
    for (int other = 0; other < 1000; ++other)
      qx_makeRecord(qx_atomFromString("r"), {{qx_makeCopyableName("other"), atoms::nil}});
    collect();
    const RecordView reached(qx_deref(back()));
    EXPECT_EQ(reached.arity().featureAt(0), name) << holder;
    // Asking for the arity of this one name must give the arity that the record has, which shows
    // that the table still knows it and has not made another.
    EXPECT_EQ(reached.arity(), ArityWord::of(std::array{name})) << holder;
  }
}

// A copy of code has a copy of the name, and with it an arity of its own, which live as long as the copy.
TEST_F(Collector, CopiedCodeKeepsTheArityOfItsCopyOfAName) {
  // Running Maker leaves in Copy a procedure whose code has its own copy of N. After N and Maker
  // are dropped, only Copy keeps that name and its arity alive. The result is therefore checked by
  // its text and its arity, and not against the original name.
  config.gcCodeCycles = 1;
  define("N", qx_makeCopyableName("kept"));
  define("Maker", procedure(1, R"(
    putConstant [N] x1
    proc copied/1 x1 copy; putRecord r [N] x1; setConstant nil; unify x0 x1; return; end
    unify x0 x1; return)"));
  define("Copy", qx_makeVariable());
  evaluate("putConstant Maker x1; putConstant Copy x0; call x1 1");
  define("N", atoms::nil);
  define("Maker", atoms::nil);
  collect();
  for (int other = 0; other < 1000; ++other)
    qx_makeRecord(qx_atomFromString("r"), {{qx_makeCopyableName("other"), atoms::nil}});
  collect();
  define("Back", qx_makeVariable());
  evaluate("putConstant Copy x1; putConstant Back x0; call x1 1");
  const RecordView built(qx_deref(term("Back")));
  EXPECT_EQ(show(built.arity().featureAt(0)), "<N: kept>");
  EXPECT_EQ(built.arity(), ArityWord::of(std::array{built.arity().featureAt(0)}));
}

// All four words start as 1 and those of dead registers come back as 0. In "move x1 x0; call g0 3"
// the call reads x0 to x2, but x0 is overwritten first, so what it held before is dead and the
// answer is 0110. In the loop at again, x2 is live because the jump back leads to its read once
// more.
TEST_F(Collector, OnlyRegistersThatMayBeReadAreLive) {
  const std::pair<const char*, const char*> cases[] = {
      {"return", "0000"},
      {"call x3 2", "1101"},
      {"move x1 x0; call g0 3", "0110"},
      {"testList x0 else; move x2 x1; return; else: funReturn x1", "1110"},
      {"testBool x0 l l; move x2 x1; l: skip; call g0 2", "1110"},
      {"again: move x1 x0; move x2 x1; testLiteral x0 a again; return", "0110"},
      {"match x0 a b=>b; a: funReturn x2; b: funReturn x3", "1011"},
      {"proc p/0 x1 (x1 x3); funReturn x2; end; funReturn x1", "0101"},
      {"callBI Number.'+' x3 x3 x0; putConstant a x1; createCond else; else: return", "0001"},
      // The later clauses and the else branch get the registers back from the actor.
      {"createCond else; nextClause second; clause; getLiteral a x0; ask; funReturn x3\n"
       "second: lastClause; clause; getLiteral b x1; ask; return; else: funReturn x2",
       "1110"},
      {"createOr; lastClause; clause; getLiteral a x0; wait; funReturn x1", "1000"},
      {"move x1 x0; localVarname v; endOfFile", "0100"}};
  for (const auto& [code, expected] : cases) {
    TermWord saved[] = {1, 1, 1, 1};
    qx_liveXRegisters(qx_as<ProcedureConst>(procedure(0, code))->entry->code, saved, 4);
    std::string live;
    for (const TermWord word : saved) live += std::to_string(word);
    EXPECT_EQ(live, expected) << code;
  }
}

// While the thread waits for Go, its remaining code reads x0 but not x2. The first collection thus
// reports the lock and spares the cell, although both are still in registers. When the thread has
// finished, the cell is reported too.
TEST_F(Collector, AValueIsFinalisedOnceNothingButDeadRegistersHoldIt) {
  call("Port.new", "Reports");
  define("Port", term("Out"));
  define("Handler", procedure(1, "putConstant Port x1; callBI Port.send x1 x0; return"));
  call("Finalize.setHandler", "Handler");
  EXPECT_EQ(evaluate(R"(putConstant $Value.wait x1; callBI Finalize.register x1 x1
                        callBI Lock.new x2; callBI Finalize.register x2 x1
                        callBI Cell.new x1 x0; callBI Finalize.register x0 x1
                        putConstant Go x3; callBI Value.wait x3; callBI Cell.access x0 x0)"),
            "suspended");
  collect();
  runUntilIdle();
  EXPECT_EQ(show("Reports"), "[<Lock>|<P/1 Value.wait>]|_<future>");
  bind("Go", "unit");
  EXPECT_EQ(outcome(), "<P/1 Value.wait>");
  // Two collections follow, each with a run of the handlers after it, so that a second report of
  // the same value would show in the list.
  for (int collection = 0; collection < 2; ++collection, runUntilIdle()) collect();
  EXPECT_EQ(show("Reports"), "[<Lock>|<P/1 Value.wait>]|[<Cell>|<P/1 Value.wait>]|_<future>");
}

// The suspended thread keeps one area alive, which includes the procedure later that it has yet to
// call; the procedure made afterwards is held by nothing and goes. The constant f(1.5) must
// survive inside the code. At the end, both the areas and the breakpoint positions are back to
// their first counts.
TEST_F(Collector, CodeLivesAsLongAsSomethingCanRunIt) {
  config.gcCodeCycles = 1;
  collect();
  const size_t areas = allCodeAreas().size();
  const size_t positions = BreakpointPositions.size();
  EXPECT_EQ(evaluate(R"(proc later/0; putConstant f(1.5) x0; funReturn x0; end
                        debugEntry file 1 1 kind; putConstant Go x0; callBI Value.wait x0; fastCall later; getReturn x0)"),
            "suspended");
  procedure(0, "return");
  collect();
  EXPECT_EQ(allCodeAreas().size(), areas + 1);
  bind("Go", "unit");
  EXPECT_EQ(outcome(), "f(1.5)");
  collect();
  EXPECT_EQ(allCodeAreas().size(), areas);
  EXPECT_EQ(BreakpointPositions.size(), positions);
}

TEST_F(Collector, AVariableKeepsItsPrintName) {
  define("Pair", qx_makeFreshRecord(atoms::cons, ArityWord::tuple(2)));
  qx_setVarPrintName(qx_head(term("Pair")), "Head");
  qx_setVarPrintName(term("Alone"), "Alone");
  // Nothing holds this variable, so the collection also meets a print name whose variable is no
  // longer alive.
  qx_setVarPrintName(qx_makeVariable(), "Garbage");
  run("putConstant Alone x0; callBI Value.wait x0");
  collect();
  EXPECT_EQ(show("Pair#Alone"), "(Head|_)#Alone<simple>");
}

// The last case asks for 100 percent to be free, which no heap with something alive in it can
// satisfy, so the upper limit of 65536 is the answer.
TEST_F(Collector, TheThresholdIsAMultipleOfWhatIsAliveRoundedWithinTheTolerance) {
  const std::tuple<int, size_t, int> cases[] = {
      {75, 300, 1440}, {75, 200, 1024}, {60, 1000, 2048}, {100, 1, 65536}};
  for (const auto& [freePercent, aliveKb, thresholdKb] : cases) {
    config.gcFreePercent = freePercent;
    config.gcMaxKb = 65536;
    EXPECT_EQ(qx_nextGcThreshold(aliveKb), thresholdKb);
  }
}

// The loop makes 6000 arrays of 50,000 elements, 300 million elements in all, and each array is
// garbage by the next round. The heap must nevertheless stay below 4 << 20 = 4,194,304 bytes.
TEST_F(Collector, ALoopThatMakesOnlyGarbageRunsInABoundedHeap) {
  qx_poisonReleasedChunks(false);
  spawn(R"(proc churn/1
             testNumber x0 0 more; return
     more:   putConstant 1 x1; putConstant 50000 x2; callBI Array.new x1 x2 x1 x3; inlineMinus1 x0 x0; fastTailCall churn
           end
           putConstant 6000 x0; fastCall churn)");
  size_t largest = 0;
  // The requested collection happens in handleStatusFlags, which runs after the body. The size is
  // therefore read when a slice has left its garbage behind, which is when the heap is largest.
  for (; !machine.readyQueues.isEmpty(); handleStatusFlags()) {
    tick();
    runNextThread();
    largest = std::max(largest, qx_heapBytes());
  }
  EXPECT_LT(largest, 4U << 20);
}

}  // namespace
