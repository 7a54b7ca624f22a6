// A monitor that writes all members of a set on its stream. An element costs the same however long the stream
// has grown, so the time per element is the same for both sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/machine/test_machine.h"

namespace {

void monitorAllMembers(benchmark::State& state) {
  TestMachine machine;
  const int64_t size = state.range(0);
  machine.call("FSB.setValue", "[0#" + std::to_string(size - 1) + "] S");
  for (auto _ : state) {
    machine.define("L", qx_makeVariable());
    machine.call("FSP.monitorIn", "S L");
    TestMachine::collect();
  }
  state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(monitorAllMembers)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace
