// Problems with published answers, solved with and without a collection at every node.
#include "constraints/fset_value.h"
#include "tests/emulator/libfs/dominoes.h"
#include "tests/emulator/libfs/steiner.h"
#include "tests/support/constraints/search.h"
#include "tests/support/machine/machine_test.h"

namespace {

class FsPuzzleTest : public MachineTest {
 protected:
  // A block that a propagator has failed to copy must not stay readable by luck.
  FsPuzzleTest() { qx_poisonReleasedChunks(true); }
  ~FsPuzzleTest() override { qx_poisonReleasedChunks(false); }

  static void expectSolutions(const std::function<TermWord()>& script, size_t count) {
    for (const bool collects : {false, true}) {
      const std::vector<Value> solutions = solve(script, {.collectsAtEveryNode = collects});
      std::set<std::string> different;
      for (const Value& solution : solutions) different.insert(solution.toString());
      EXPECT_EQ(solutions.size(), count);
      EXPECT_EQ(different.size(), count);
    }
  }

  static TermWord setOf(const IntSet& members) { return makeFSetValueTerm(describe(members)); }
};

TEST_F(FsPuzzleTest, ThirtySteinerTripleSystemsOnSevenPoints) {
  qx_poisonReleasedChunks(false);  // These sets have no blocks, and the search has many nodes.
  expectSolutions([] { return postSteinerTriples(7); }, 30);
}

TEST_F(FsPuzzleTest, NinetyOrderedPartitionsOfSixIntoPairs) {
  // The scattered elements need blocks, which every copy of the propagator must have to itself.
  for (const IntSet& six : {IntSet{1, 2, 3, 4, 5, 6}, IntSet{1, 64, 66, 100, 2000, 3000}}) {
    const auto script = [&] {
      const TermWord pairs =
          qx_makeList({newSetVar({}, six, 2, 2), newSetVar({}, six, 2, 2), newSetVar({}, six, 2, 2)});
      post("FSP.partition", {pairs, setOf(six)});
      post("FSP.disjointN", {pairs});
      return pairs;
    };
    expectSolutions(script, 90);
  }
}

TEST_F(FsPuzzleTest, DominoTilings) {
  expectSolutions([] { return postDominoTilings(4, 4); }, 36);
  expectSolutions([] { return postDominoTilings(4, 6); }, 281);  // More dominoes than a word has bits.
}

TEST_F(FsPuzzleTest, AStreamCarriesEverySubsetFromOneMonitorToAnother) {
  const auto script = [] {
    const IntSet five = {0, 63, 64, 100, 2000};
    const TermWord sets = qx_makeList({newSetVar({}, five), newSetVar({}, five)}), stream = qx_makeVariable();
    for (const TermWord set : ListElements(sets)) post("FSP.monitorIn", {set, stream});
    return sets;
  };
  expectSolutions(script, 32);
  for (const Value& sets : solve(script)) EXPECT_EQ(sets[0].set, sets[1].set);
}

}  // namespace
