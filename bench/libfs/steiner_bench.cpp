// Search with set constraints: the first Steiner triple system on a number of points.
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

}  // namespace
