// Search with set constraints: the first Steiner triple system on a number of points, and all the domino
// tilings of a board.
#include "tests/emulator/libfs/dominoes.h"
#include "tests/emulator/libfs/steiner.h"

#include <benchmark/benchmark.h>

#include "tests/support/constraints/search.h"
#include "tests/support/machine/test_machine.h"

namespace {

void firstSteinerSystem(benchmark::State& state) {
  const TestMachine machine;
  const auto runsBefore = statistics.propagatorsInvoked;
  for (auto _ : state) {
    if (solve([&] { return postSteinerTriples(state.range(0)); }, {.limit = 1}).empty())
      state.SkipWithError("none found");
    TestMachine::collect();
  }
  state.counters["propagations"] = {static_cast<double>(statistics.propagatorsInvoked - runsBefore),
                                    benchmark::Counter::kIsRate};
}
BENCHMARK(firstSteinerSystem)->Arg(9)->Unit(benchmark::kMillisecond);

// 6728 on a board of 6 by 6.
void allDominoTilings(benchmark::State& state) {
  const TestMachine machine;
  const int side = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const size_t tilings = solve([&] { return postDominoTilings(side, side); }).size();
    if (tilings != 6728) state.SkipWithError("wrong number of tilings");
    TestMachine::collect();
  }
}
BENCHMARK(allDominoTilings)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
