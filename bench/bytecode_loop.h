// A timed bytecode loop, for the micro-benchmarks of single instructions and builtins.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/machine/test_machine.h"

inline constexpr int LoopCalls = 100'000;

// Runs the setup, and then the body LoopCalls times with the counter in x0. The collection after each run is
// not timed.
inline void timeBytecodeLoop(benchmark::State& state, TestMachine& vm, const std::string& setup,
                             const std::string& body) {
  const std::string code = setup + "\nputConstant " + std::to_string(LoopCalls) + " x0\nagain: " + body +
                           "\ninlineMinus1 x0 x0; testNumber x0 0 again";
  for (auto _ : state) {
    vm.run(code);
    state.PauseTiming();
    vm.collect();
    state.ResumeTiming();
  }
  if (!vm.raised().empty()) state.SkipWithError("the loop has raised an exception");
  state.SetItemsProcessed(state.iterations() * LoopCalls);
}
