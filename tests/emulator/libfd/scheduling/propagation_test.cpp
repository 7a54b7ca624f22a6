// What brute force cannot see: how far each propagator narrows, and how calls are refused.
#include <unistd.h>

#include <cstdio>

#include "constraints/constrained_variable.h"
#include "constraints/propagator_base.h"
#include "tests/support/constraints/kept_propagator.h"
#include "tests/support/constraints/store.h"
#include "tests/support/constraints/story.h"
#include "tests/support/machine/machine_test.h"

namespace {

class SchedulePropagation : public MachineTest {
 protected:
  static void check(std::initializer_list<Story> stories) {
    for (const Story& story : stories)
      EXPECT_EQ(play(story), story.outcome) << story.call << ' ' << story.later;
  }

  std::string refusal(const std::string& builtin, std::string_view arguments) {
    return ::refusal(*this, builtin, arguments, "Schedule");
  }

  // The variables and the state of the space: non-monotonic propagators run once it is stable.
  static std::string play(const Story& story) {
    NamedTerms names;
    TestSpace space([&] {
      const TermWord variables = tellDomains(story.domains, names);
      postCall("Schedule", story.call, names);
      return variables;
    });
    if (!space.run([&](TermWord) { tellDomains(story.later, names); })) return "failed";
    return textOf(space.root()) + ' ' + space.status();
  }
};

TEST_F(SchedulePropagation, Pairs) {
  check({
      {"X 0#2 Y 0#10", "disjunctive [[x y]] r(x:X y:Y) r(x:5 y:5)", "[_{0#2} _{5#10}] succeeded(suspended)"},
      {"X 0#10 Y 0#10", "disjunctive [[x y]] r(x:X y:Y) r(x:3 y:3)",
       "[_{0#10} _{0#10}] succeeded(suspended)"},
      {"", "disjunctive [[x y]] r(x:0 y:2) r(x:5 y:5)", "failed"},
      {"", "disjunctive [[x y]] r(x:0 y:5) r(x:2 y:5)", "nil succeeded(entailed)"},
      // Both tasks start at X, so each narrowing changes the other.
      {"X 1#3", "disjunctive [[x y]] r(x:X y:X) r(x:1 y:3)", "failed"},
      {"X 0#10 Y 0#3", "disjoint_card X 5 Y 5", "[_{5#10} _{0#3}] succeeded(suspended)"},
      {"X 0#10 Y 0#3", "disjoint_card X 5 Y 5", "[_{8#10} 3] succeeded(entailed)", "Y 3"},
      {"", "disjoint_card 0 2 2 1", "nil succeeded(entailed)"},
  });
}

// The propagator that takes over belongs to FDP, which the program has not asked for. The child starts
// afresh, so that no earlier test has asked for it either. The failure names it, and the profile shows its
// runs.
TEST_F(SchedulePropagation, AFailureNamesAReplacementOfAModuleNotAskedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto failAtTheTopLevel = [&] {
    machine.profiling = true;
    call("FDB.tellConstraint", "0#10 X");
    call("FDB.tellConstraint", "0#10 Y");
    call("Schedule.disjoint_card", "X 3 Y 2");
    bind("X", "5");
    bind("Y", "5");
    const TermWord info = qx_recordField(qx_recordField(lastException(), atoms::debug), atoms::info);
    std::fprintf(stderr, "%s\n", show(info).c_str());
    for (const TermWord stats : elementsOf(qx_profileStatsList()))
      std::fprintf(stderr, "profiled %s\n", show(qx_recordField(stats, atoms::name)).c_str());
    _exit(raised().starts_with("failure") ? 0 : 1);
  };
  EXPECT_EXIT(failAtTheTopLevel(), testing::ExitedWithCode(0),
              "\\[apply\\(fdp_lessEqOff \\[5 5 ~2\\]\\)\\]\n(.*\n)*profiled fdp_lessEqOff\n");
}

// y and z fill [0, 6], so x cannot come first nor between them; the pairs alone see nothing of that.
TEST_F(SchedulePropagation, EdgeFindingSeesWhatPairsCannot) {
  const std::string_view tasks = "[[x y z]] r(x:X y:Y z:Z) r(x:3 y:3 z:3)";
  const auto story = [&](std::string builtin, std::string_view outcome) {
    return play({"X 0#10 Y 0#3 Z 0#3", builtin + ' ' + std::string(tasks), outcome});
  };
  EXPECT_EQ(story("disjunctive", ""), "[_{0#10} _{0#3} _{0#3}] succeeded(suspended)");
  EXPECT_EQ(story("cpIterate", ""), "[_{6#10} _{0#3} _{0#3}] succeeded(suspended)");
  EXPECT_EQ(story("taskIntervals", ""), "[_{6#10} _{0#3} _{0#3}] succeeded(suspended)");
}

TEST_F(SchedulePropagation, CumulativeResources) {
  check({
      // The compulsory part of a keeps b out of [0, 4) at capacity 2, but not at 3.
      {"B 0#10", "cpIterateCap [[a b]] r(a:0 b:B) r(a:4 b:2) r(a:2 b:1) [2] 1",
       "[_{4#10}] succeeded(suspended)"},
      {"B 0#10", "cpIterateCap [[a b]] r(a:0 b:B) r(a:4 b:2) r(a:2 b:1) [3] 1",
       "[_{0#10}] succeeded(suspended)"},
      {"B 0#10", "cumulativeTI [[a b]] r(a:0 b:B) r(a:4 b:2) r(a:2 b:1) [2]",
       "[_{4#10}] succeeded(suspended)"},
      {"", "cpIterateCap [[a]] r(a:3) r(a:4) r(a:5) [5] 0", "nil succeeded(entailed)"},
      {"", "cpIterateCap [[a b c]] r(a:0 b:0 c:0) r(a:2 b:2 c:2) r(a:1 b:1 c:1) [2] 1", "failed"},
      // Starts where b would overlap a wherever a is are holes.
      {"I 0#10", "cumulativeTI [[i j]] r(i:I j:4) r(i:2 j:3) r(i:1 j:1) [1]",
       "[_{0#2 7#10}] succeeded(suspended)"},
      // A task of no duration is kept out of the inside of another, and may touch it.
      {"Z 0#10", "cpIterateCap [[a z]] r(a:0 z:Z) r(a:4 z:0) r(a:2 z:1) [2] 0",
       "[_{0 4#10}] succeeded(suspended)"},
      {"Z 0#10", "cumulativeTI [[a z]] r(a:0 z:Z) r(a:4 z:0) r(a:2 z:1) [2]",
       "[_{0 4#10}] succeeded(suspended)"},
      // Energies beyond 32 bits.
      {"X 0#134217726", "cpIterateCap [[a]] r(a:X) r(a:2) r(a:1) [16] 1",
       "[_{0#134217726}] succeeded(suspended)"},
      {"X 0#134217726", "cumulativeTI [[a]] r(a:X) r(a:2) r(a:1) [16]",
       "[_{0#134217726}] succeeded(suspended)"},
  });
}

// x and y fill [0, 4] at capacity 2, so z (of use 1) must follow them, though it would fit beside either.
TEST_F(SchedulePropagation, EnergeticEdgeFinding) {
  const std::string_view tasks = "[[x y z]] r(x:X y:Y z:Z) r(x:2 y:2 z:2) r(x:2 y:2 z:1) [2]";
  const auto story = [&](std::string builtin, std::string_view rest) {
    return play({"X 0#2 Y 0#2 Z 0#10", builtin + ' ' + std::string(tasks) + std::string(rest), ""});
  };
  EXPECT_EQ(story("cpIterateCap", " 0"), "[_{0#2} _{0#2} _{0#10}] succeeded(suspended)");
  EXPECT_EQ(story("cpIterateCap", " 1"), "[_{0#2} _{0#2} _{4#10}] succeeded(suspended)");
  // It also knows that x and y cannot start at 1, where they would overlap the other wherever that one is.
  EXPECT_EQ(story("cumulativeTI", ""), "[_{0 2} _{0 2} _{4#10}] succeeded(suspended)");
}

TEST_F(SchedulePropagation, CoveringTheCapacity) {
  check({
      {"", "cpIterateCapUp [[a]] r(a:0) r(a:3) r(a:1) [1]", "nil succeeded(entailed)"},
      {"", "cpIterateCapUp [[a b]] r(a:0 b:5) r(a:2 b:2) r(a:1 b:1) [1]", "failed"},
      {"X 0#4", "cpIterateCapUp [[a]] r(a:X) r(a:5) r(a:2) [2]", "failed"},
      {"A 0#2", "cpIterateCapUp [[a b]] r(a:A b:4) r(a:4 b:2) r(a:1 b:1) [1]", "[0] succeeded(entailed)"},
  });
}

TEST_F(SchedulePropagation, RefusesFaultyCalls) {
  const std::string fd = "finite domain integer in {0,...,134 217 726}";
  EXPECT_EQ(call("Schedule.disjunctive", "nil r r"), "ok");
  EXPECT_EQ(refusal("disjunctive", "[[a]] t(1) r(a:1)"), "'record of " + fd + "' 2:");
  EXPECT_EQ(refusal("disjunctive", "[[a]] r(a:1 b:2 c:3) r(a:1 b:2)"),
            "'record of integer in [~134 217 727,...,134 217 727]' 3:Vectors must have same size.");
  EXPECT_EQ(refusal("cumulativeTI", "[[a]] r(a:1 b:2) r(a:1 b:2) r(a:1) [1]"),
            "'record of integer in [~134 217 727,...,134 217 727]' 4:Vectors must have same size.");
  EXPECT_EQ(refusal("cpIterateCap", "[[a] [b]] r(a:1 b:1) r(a:1 b:1) r(a:1 b:1) [1] 1"),
            "'vector of integer in [~134 217 727,...,134 217 727]' 5:");
  EXPECT_EQ(
      refusal("taskIntervals", "[[a] [b]] r(a:1 b:1) r(a:1 c:1)"),
      "'vector of vector of literal' 1:Scheduling applications expect that all task symbols are features "
      "of the records denoting the start times and durations.");
}

// Each narrows Z before it finds that X and Y overlap.
TEST_F(SchedulePropagation, AFailedRunLeavesTheVariablesAsTheyWere) {
  const std::string tasks = "[[z w x y]] r(z:Z w:0 x:X y:Y) r(z:4 w:4 x:4 y:4)";
  const std::string uses = " r(z:1 w:1 x:1 y:1) [1]";
  const std::pair<std::string, std::string> calls[] = {
      {"disjunctive", tasks},
      {"cpIterate", tasks},
      {"taskIntervals", tasks},
      {"cpIterateCap", tasks + uses + " 1"},
      {"cumulativeTI", tasks + uses},
      {"disjunctiveStream", "[Z 0 X Y] [4 4 4 4] nil"},
      {"taskIntervalsProof", "[[w z] [x y]] r(w:0 z:Z x:X y:Y pe:0) r(w:4 z:4 x:4 y:4) [dist(nil _)] 0"},
  };
  const auto isUnmarked = [](TermWord variable) {
    const TermWord word = qx_deref(variable);
    return !qx_isVarObject(word) || static_cast<ConstrainedVariable*>(qx_varObject(word))->viewEntry == 0;
  };
  for (const auto& entry : calls) {
    const std::string &builtin = entry.first, &arguments = entry.second;
    for (const char* name : {"X", "Y"}) call("FDB.tellConstraint", std::string("0#1 ") + name);
    call("FDB.tellConstraint", "0#10 Z");
    EXPECT_EQ(call("Schedule." + builtin, arguments), "failure") << builtin;
    EXPECT_EQ(show("[X Y Z]"), "[_{0#1} _{0#1} _{0#10}]") << builtin;
    for (const char* name : {"X", "Y", "Z"}) EXPECT_TRUE(isUnmarked(term(name))) << builtin;

    // A space that waits for its parent's variables is never stable, and the propagators that are not
    // monotonic wait for that.
    if (!builtin.ends_with("Stream") && !builtin.ends_with("Proof")) continue;
    NamedTerms names;
    TestSpace outer([&] { return tellDomains("X 0#1 Y 0#1 Z 0#10", names); });
    TestSpace inner(
        [&] {
          postCall("Schedule", builtin + ' ' + arguments, names);
          return atoms::nil;
        },
        &outer);
    EXPECT_TRUE(inner.isFailed()) << builtin;
    EXPECT_EQ(textOf(outer.root()), "[_{0#1} _{0#1} _{0#10}]") << builtin;
    for (const TermWord variable : elementsOf(outer.root())) EXPECT_TRUE(isUnmarked(variable)) << builtin;
  }
}

// The propagators that a stream drives show only the part of their stream not yet read, run as soon as they
// are woken (no order number), and count under profiles of their own.
TEST_F(SchedulePropagation, AStreamDrivenPropagatorShowsItsStream) {
  const struct {
    const char* module;
    const char* call;
    const char* shown;
  } cases[] = {
      {"Schedule", "firstsLasts [[a b]] s(a:A b:B) d(a:2 b:3) T 0", "{sched_firstsLasts _}"},
      {"Schedule", "taskIntervalsProof [[a b]] s(a:A b:B pe:E) d(a:2 b:3) T 0",
       "{sched_taskIntervalsProof _}"},
      {"Schedule", "disjunctiveStream [A] [2] a|'#'(B 3)|T", "{sched_disjunctiveStream _}"},
      {"FDP", "distinctStream [A B] C|T", "{fdp_distinctStream _}"},
  };
  for (const auto& each : cases) {
    NamedTerms names;
    KeptPropagator record;
    TestSpace space([&] {
      tellDomains("A 0#9 B 0#9 C 0#9 E 0#20", names);
      postCall(each.module, each.call, names);
      record = currentPropagator;
      return atoms::nil;
    });
    ASSERT_FALSE(record.hasEnded()) << each.call;
    EXPECT_EQ(propagatorToString(record.propagator()), each.shown) << each.call;
  }
}

TEST_F(SchedulePropagation, StreamsTakeInWhatArrives) {
  call("FDB.tellConstraint", "0#1 S");
  // An atom is passed over, and a free start becomes a finite domain.
  EXPECT_EQ(call("Schedule.disjunctiveStream", "[S] [5] a|'#'(F 3)|T"), "ok");
  EXPECT_EQ(show("F"), "_{5#134217726}");
  // What arrives later wakes it.
  bind("T", "'#'(G 4)|T2");
  EXPECT_EQ(show("G"), "_{5#134217726}");
  bind("T2", "nil");

  call("FDB.tellConstraint", "1#2 X");
  call("FDB.tellConstraint", "1#3 Y");
  EXPECT_EQ(call("FDP.distinctStream", "[1 X] Y|U"), "ok");
  EXPECT_EQ(show("X#Y"), "2#3");
  bind("U", "nil");

  // A member of the distinct stream is a variable; an integer is none, not even one that no member takes.
  for (const char* element : {"foo(_ 4)", "'#'(_ a)", "'#'(_)", "'#'(x 4)", "'#'(~1 4)", "x", "7"}) {
    TestSpace space([&] {
      const bool isTask = std::string_view(element).starts_with("'#'") || element[0] == 'f';
      post(isTask ? "Schedule.disjunctiveStream" : "FDP.distinctStream",
           isTask ? std::vector{term("nil"), term("nil"), term(std::string("[") + element + "]")}
                  : std::vector{term("nil"), term(std::string("[") + element + "]")});
      return atoms::nil;
    });
    EXPECT_TRUE(space.isFailed()) << element;
  }
}

}  // namespace
