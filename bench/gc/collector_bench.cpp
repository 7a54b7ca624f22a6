// What a collection costs. The collector copies what is alive and never visits the garbage, so the time
// follows the first argument, the list cells alive, and hardly moves with the second, the cells dropped.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/thread_chain.h"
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

// Threads that wait, each for its neighbour's variable, as many as the argument, copied by every collection.
void suspendedThreads(benchmark::State& state) {
  TestMachine vm;
  vm.evaluate(std::string(ThreadChain) + "putConstant " + std::to_string(state.range(0)) +
              " x0; createVariable x1; fastCall chain; getReturn x0");
  if (vm.outcome() == "suspended") state.SkipWithError("the threads are not alive");
  for (auto _ : state) TestMachine::collect();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(suspendedThreads)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
