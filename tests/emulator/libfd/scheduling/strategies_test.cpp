// The propagators that answer distribution strategies over a stream of requests.
#include "tests/support/constraints/store.h"
#include "tests/support/constraints/story.h"
#include "tests/support/machine/machine_test.h"

namespace {

using Strategies = MachineTest;

TEST_F(Strategies, FirstsAndLastsOfOneResource) {
  call("FDB.tellConstraint", "2#5 B");
  EXPECT_EQ(call("Schedule.firstsLasts", "[[a b]] r(a:0 b:B) r(a:2 b:3) S 0"), "ok");
  bind("S", "dist(nil A1)|dist(0#x A2)|dist(1#x A3)|T");
  EXPECT_EQ(show("A1#A2#A3"), "(firsts#[0]#[1 0]#0)#(firsts#[1]#[1]#0)#finished");
  bind("T", "nil");
}

TEST_F(Strategies, FirstsAndLastsChooseTheTightestResource) {
  call("FDB.tellConstraint", "0#20 X");
  call("FDB.tellConstraint", "0#20 Y");
  call("FDB.tellConstraint", "0#3 Z");
  // The second resource must fit two tasks of 3 into [0, 6].
  call("Schedule.firstsLasts", "t([a b] [c z]) r(a:X b:Y c:0 z:Z) r(a:3 b:3 c:3 z:3) S 2");
  bind("S", "dist(nil A)|T");
  EXPECT_EQ(show("A"), "firsts#[0]#[1 0]#1");
  // A resource without tasks is done at once.
  call("Schedule.firstsLasts", "[nil [a]] r(a:X) r(a:1) [dist(nil A2) dist(0#x A3)] 0");
  EXPECT_EQ(show("A2#A3"), "(firsts#[0]#[0]#1)#finished");
}

TEST_F(Strategies, FirstsAndLastsRefuseMalformedRequests) {
  for (const char* request : {"foo(nil A)", "dist(nil)", "dist(x A)", "dist(2#x A)", "dist(nil A)"}) {
    TestSpace space([&] {
      const TermWord stream = qx_makeVariable();
      post("Schedule.firstsLasts",
           {term("[[a b]]"), term("r(a:0 b:5)"), term("r(a:2 b:3)"), stream, term("0")});
      postEqual(stream, term(std::string("dist(nil _)|") + request + "|_"));
      return atoms::nil;
    });
    EXPECT_TRUE(space.isFailed()) << request;
  }
  EXPECT_EQ(
      refusal(*this, "firstsLasts", "[[a b]] r(a:0) r(a:2 b:3) _ 0", "Schedule"),
      "'vector of vector of literal' 1:Scheduling applications expect that all task symbols are features "
      "of the records denoting the start times and durations.");
}

// Posts the proof propagator on tasks a and b, which take 5 each, and answers whether the space lives after
// the requests.
bool answersInSpace(std::string_view domains, std::string_view requests) {
  NamedTerms names;
  const TestSpace space([&] {
    tellDomains(domains, names);
    const TermWord stream = qx_makeVariable();
    post("Schedule.taskIntervalsProof", {parseTerm("[[a b]]", names), parseTerm("r(a:A b:B pe:0)", names),
                                         parseTerm("r(a:5 b:5)", names), stream, parseTerm("0", names)});
    postEqual(stream, parseTerm(requests, names));
    return atoms::nil;
  });
  return !space.isFailed();
}

TEST_F(Strategies, TaskIntervalsAnswerPairsUntilAllIsOrdered) {
  call("FDB.tellConstraint", "0#20 X");
  call("FDB.tellConstraint", "0#20 Y");
  call("FDB.tellConstraint", "0#20 Z");
  call("FDB.tellConstraint", "0#30 E");
  EXPECT_EQ(call("Schedule.taskIntervalsProof", "[[a b c]] r(a:X b:Y c:Z pe:E) r(a:3 b:3 c:3) S 0"), "ok");
  bind("S", "dist(nil A1)|T1");
  EXPECT_EQ(show("A1"), "0#1#0");
  call("FDP.lessEqOff", "Y X ~3");
  bind("T1", "dist(0#1#0 A2)|T2");
  EXPECT_EQ(show("A2"), "0#0#2");
  call("FDP.lessEqOff", "X Z ~3");
  bind("T2", "dist(0#0#2 A3)|T3");
  // b before c follows, but no interval shows it.
  EXPECT_EQ(show("A3"), "0#2#1");
  call("FDP.lessEqOff", "Y Z ~3");
  bind("T3", "dist(0#1#2 A4)|T4");
  EXPECT_EQ(show("A4#X#Y#Z"), "~1#_{3#17}#_{0#14}#_{6#20}");
  bind("T4", "nil");
}

// y and z fill [0, 6], so x must come after them, which the pairs alone cannot see.
TEST_F(Strategies, TaskIntervalsFindEdges) {
  call("FDB.tellConstraint", "0#10 X");
  call("FDB.tellConstraint", "0#3 Y");
  call("FDB.tellConstraint", "0#3 Z");
  call("Schedule.taskIntervalsProof", "[[x y z]] r(x:X y:Y z:Z pe:0) r(x:3 y:3 z:3) [dist(nil _)] 0");
  EXPECT_EQ(show("X"), "_{6#10}");
}

// A score of 9999 * 9999 * 2 is above any domain's largest value, and the pair is still unordered: ~1
// would tell the strategy that every pair is, while the two tasks may yet overlap.
TEST_F(Strategies, TaskIntervalsScoreExactly) {
  for (const auto& [window, flag, answer] :
       {std::tuple{"0#10000", "1", "0#0#1"}, {"0#20000", "0", "0#1#0"}}) {
    for (const char* name : {"X", "Y", "A"}) define(name, qx_makeVariable());
    call("FDB.tellConstraint", std::string(window) + " X");
    call("FDB.tellConstraint", std::string(window) + " Y");
    call("Schedule.taskIntervalsProof",
         std::string("[[a b]] r(a:X b:Y pe:0) r(a:1 b:1) [dist(nil A)] ") + flag);
    EXPECT_EQ(show("A"), answer) << window;
  }
}

TEST_F(Strategies, TaskIntervalsRefuseWhatCannotBe) {
  const std::string_view apart = "A 0 B 5";
  EXPECT_TRUE(answersInSpace("A 0#20 B 0#20", "[dist(nil _) dist(nil _)]"));
  EXPECT_TRUE(answersInSpace(apart, "[dist(nil _) dist(0#0#1 _)]"));
  // Two tasks of 5 in a span of 9.
  EXPECT_FALSE(answersInSpace("A 0#4 B 0#4", "dist(nil _)|_"));
  EXPECT_FALSE(answersInSpace(apart, "dist(nil _)|foo"));
  for (const char* request : {"[dist(1#0#1 _)]", "[dist(0#2#1 _)]", "[dist(0#0#a _)]", "[dist(0#1 _)]",
                              "[dist(nil)]", "[foo(nil _)]"})
    EXPECT_FALSE(answersInSpace(apart, request)) << request;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(answersInSpace(apart, "[dist(foo _)]"));
  EXPECT_FALSE(answersInSpace(apart, "[dist(x(1 2 3) _)]"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " no Tuple \nnot nil\n");
  EXPECT_EQ(
      refusal(*this, "taskIntervalsProof", "[[a]] r(a:1) r(a:1) _ 0", "Schedule"),
      "'vector of vector of literal' 1:Scheduling applications expect that all task symbols are features "
      "of the records denoting the start times and durations.");
}

}  // namespace
