// Scheduling: the proof that the job shop of Fisher and Thompson needs 55, and one propagation of a resource
// with many tasks, with the memory that it takes.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "tests/emulator/libfd/scheduling/job_shop.h"

namespace {

// The optimum is proved from both sides: a schedule that ends by 55 has to exist, and none may end
// by 54. The collection is inside the timed loop.
void jobShopProof(benchmark::State& state) {
  const TestMachine machine;
  const auto keeping = static_cast<Keeping>(state.range(0));
  int nodes = 0;
  for (auto _ : state) {
    JobShopSearch search(JobShop::fisherThompson6(), keeping);
    if (!search.canFinishBy(55) || search.canFinishBy(54)) state.SkipWithError("wrong optimum");
    // Overwritten each time round, so the counter reports the last search and not a sum over the
    // iterations.
    nodes = search.nodes();
    TestMachine::collect();
  }
  state.counters["nodes"] = nodes;
}
BENCHMARK(jobShopProof)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// On Linux this is the peak resident size in kilobytes. It never falls, so the difference of two
// readings shows only growth beyond the earlier peak.
int64_t peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// n tasks of durations 1 to 4 whose windows of 8n overlap, on a resource of capacity 1 or 3.
void largeResource(benchmark::State& state) {
  const TestMachine machine;
  const int n = static_cast<int>(state.range(0));
  // The order matters: from index 2 on, the builtins also get the uses and a capacity.
  const char* builtin = std::array{"Schedule.cpIterate", "Schedule.taskIntervals", "Schedule.cpIterateCap",
                                   "Schedule.cumulativeTI", "Schedule.cpIterateCapUp"}[state.range(1)];
  const bool isCumulative = state.range(1) >= 2;
  const int64_t before = peakKilobytes();
  for (auto _ : state) {
    TestSpace space([&] {
      std::vector<Field> starts, durations, uses;
      ListBuilder names;
      for (int t = 0; t < n; ++t) {
        const TermWord name = qx_atomFromString('t' + std::to_string(t));
        names.add(name);
        // For n = 125, task 13 may start from 13 % 7 = 6 to 1000 - 13 % 5 = 997. The durations add
        // up to only 311, so even capacity 1 leaves ample room.
        starts.push_back({name, newFdVar(t % 7, 8 * n - t % 5)});
        durations.push_back({name, qx_makeSmallInt(1 + t % 4)});
        uses.push_back({name, qx_makeSmallInt(1 + t % 2)});
      }
      std::vector<TermWord> arguments{qx_makeList({names.finish()}), qx_makeRecord(atoms::record, starts),
                                      qx_makeRecord(atoms::record, durations)};
      if (isCumulative) {
        arguments.push_back(qx_makeRecord(atoms::record, uses));
        arguments.push_back(qx_makeList({qx_makeSmallInt(3)}));
      }
      // Of the five, only Schedule.cpIterateCap is passed this sixth argument.
      if (state.range(1) == 2) arguments.push_back(qx_makeSmallInt(1));
      post(builtin, arguments);
      return atoms::nil;
    });
    if (space.isFailed()) state.SkipWithError("failed");
    TestMachine::collect();
  }
  state.counters["peakGrowthKB"] = static_cast<double>(peakKilobytes() - before);
}
BENCHMARK(largeResource)
    ->ArgsProduct({{125, 250, 500}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
