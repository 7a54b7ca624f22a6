// What a collection costs. The collector copies what is alive and never visits the garbage, so the time
// follows the first argument, the list cells alive, and hardly moves with the second, the cells dropped.
#include <benchmark/benchmark.h>

#include "terms/list.h"
#include "tests/support/machine/test_machine.h"

namespace {

void collect(benchmark::State& state) {
  TestMachine vm;
  vm.define("Alive", qx_makeIntList(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    qx_makeIntList(static_cast<int>(state.range(1)));
    state.ResumeTiming();
    TestMachine::collect();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(collect)
    ->ArgNames({"alive", "dropped"})
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1'000'000, 10'000'000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
