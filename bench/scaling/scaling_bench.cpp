// Cost in proportion to size. Each benchmark runs at a size and at ten times that size, and ten times the
// size should cost at most about twelve times the time. Google Benchmark fits each pair to O(N): a large RMS
// beside the fit, or a ratio of the two times well above ten, points at something quadratic.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bench/thread_chain.h"
#include "os/descriptors.h"
#include "scheduler/alarms.h"
#include "scheduler/io_handlers.h"
#include "terms/list.h"
#include "terms/literal.h"
#include "terms/roots.h"
#include "terms/tagged.h"
#include "tests/support/machine/test_machine.h"

namespace {

int sizeOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// Runs the code once per iteration, with the size in x0, and collects between runs, outside the time.
void runEach(benchmark::State& state, TestMachine& vm, const std::string& code) {
  const std::string program = "putConstant " + std::to_string(sizeOf(state)) + " x0\n" + code;
  for (auto _ : state) {
    vm.run(program);
    state.PauseTiming();
    TestMachine::collect();
    state.ResumeTiming();
  }
  if (!vm.raised().empty()) state.SkipWithError("the program has raised an exception");
  state.SetComplexityN(state.range(0));
}

// As many threads alive at once, each waiting for its neighbour's value.
void threads(benchmark::State& state) {
  TestMachine vm;
  runEach(state, vm, std::string(ThreadChain) + R"(
        allocateL1; createVariableMove y0 x1; fastCall chain
        getReturn x0; getNumber 0 x0; move y0 x0; callBI Value.wait x0; deAllocateL1; return)");
}

// Two lists built apart are unified and collected while both are alive.
void listLength(benchmark::State& state) {
  TestMachine vm;
  const std::string build =
      "putConstant nil x1\n"
      "again: putList x2; setValue x0; setValue x1; move x2 x1; inlineMinus1 x0 x0;"
      " testNumber x0 0 again\n";
  for (auto _ : state) {
    state.PauseTiming();
    vm.run("putConstant " + std::to_string(sizeOf(state)) + " x0\n" + build +
           "putConstant A x0; unify x0 x1");
    vm.run("putConstant " + std::to_string(sizeOf(state)) + " x0\n" + build +
           "putConstant B x0; unify x0 x1");
    state.ResumeTiming();
    vm.bind("A", "B");
    TestMachine::collect();
    state.PauseTiming();
    vm.define("A", qx_makeVariable());
    vm.define("B", qx_makeVariable());
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

// Each key is put, got and listed.
void dictionaryKeys(benchmark::State& state) {
  TestMachine vm;
  runEach(state, vm, R"(
        callBI Dictionary.new x1; move x0 x3
put:    callBI Dictionary.put x1 x0 x0; inlineMinus1 x0 x0; testNumber x0 0 put
        move x3 x0
get:    callBI Dictionary.get x1 x0 x2; inlineMinus1 x0 x0; testNumber x0 0 get
        callBI Dictionary.keys x1 x2)");
}

// Atoms that are new each time, since atoms are never freed. The table keeps every atom that a run has made,
// so each size runs once, the smaller first, and the larger finds in it only the smaller's atoms besides its
// own. Compare the best of several whole runs of the benchmark.
//
// Numbered in turn, neighbours differ in their last digit, as generated names mostly do; numbered in a
// scattered order, each differs from the one before in most of its digits.
int atomGeneration = 0;

template <uint64_t Step>
void atoms(benchmark::State& state) {
  TestMachine vm;
  for (auto _ : state) {
    const std::string prefix = "atom" + std::to_string(++atomGeneration) + "_";
    for (uint64_t i = 0; i < static_cast<uint64_t>(sizeOf(state)); ++i) {
      // The step is prime to the modulus, so the numbers differ.
      benchmark::DoNotOptimize(qx_atomFromString(prefix + std::to_string(i * Step % 100'000'000)));
    }
  }
  state.SetComplexityN(state.range(0));
}

// A list of records, saved to a file and loaded again.
void pickleNodes(benchmark::State& state) {
  TestMachine vm;
  char directory[] = "/tmp/qx-scaling-XXXXXX";
  if (!mkdtemp(directory)) return state.SkipWithError("no temporary directory");
  const std::string path = std::string(directory) + "/list.qxp";
  runEach(state, vm,
          R"(
        putConstant nil x1
again:  putRecord f 1 x2; setValue x0; putList x3; setValue x2; setValue x1; move x3 x1
        inlineMinus1 x0 x0; testNumber x0 0 again
        move x1 x0; putConstant ')" +
              path + R"(' x1; callBI Pickle.save x0 x1
        move x1 x0; createVariable x1; callBI Pickle.load x0 x1; callBI Value.wait x1)");
  std::remove(path.c_str());
  rmdir(directory);
}

// Each root is protected, kept up to date by a collection, and released.
void protectedRoots(benchmark::State& state) {
  TestMachine vm;
  for (auto _ : state) {
    auto roots = std::make_unique<Root[]>(sizeOf(state));
    for (int i = 0; i < sizeOf(state); ++i) roots[i] = qx_makeList({qx_intFromLong(i)});
    TestMachine::collect();
  }
  state.SetComplexityN(state.range(0));
}

// Alarms at as many different times as there are alarms, in a scattered order, all due by the time they are
// woken. A step prime to the size visits every time once.
void alarms(benchmark::State& state) {
  TestMachine vm;
  for (auto _ : state) {
    for (int i = 0; i < sizeOf(state); ++i)
      qx_queueAlarm(-(int64_t{i} * 7919 % sizeOf(state)) - 1, qx_makeVariable(), names::unit);
    wakeDueAlarms();
    TestMachine::runUntilIdle();
  }
  state.SetComplexityN(state.range(0));
}

// A byte passed along a chain of pipes, all open and watched, with one handler each, so that the scheduler
// waits once for each of them.
struct PipeChain {
  PipeChain() = default;
  PipeChain(const PipeChain&) = delete;
  PipeChain& operator=(const PipeChain&) = delete;
  ~PipeChain() {
    for (const Pipe& pipe : pipes) osClose(pipe.readEnd), osClose(pipe.writeEnd);
  }

  std::vector<Pipe> pipes;
  int served = 0;
};

int passByte(int descriptor, void* argument) {
  auto& chain = *static_cast<PipeChain*>(argument);
  char byte;
  osRead(descriptor, &byte, 1);
  if (++chain.served < static_cast<int>(chain.pipes.size()))
    osWrite(chain.pipes[chain.served].writeEnd, &byte, 1);
  return 1;
}

// A chain of 5000 pipes holds 10,000 descriptors, more than a shell's soft limit mostly allows.
void raiseDescriptorLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

void openDescriptors(benchmark::State& state) {
  raiseDescriptorLimit();
  TestMachine vm;
  PipeChain chain;
  for (int i = 0; i < sizeOf(state); ++i) {
    const auto pipe = osPipe();
    if (!pipe) return state.SkipWithError("too few descriptors");
    chain.pipes.push_back(*pipe);
  }
  for (auto _ : state) {
    chain.served = 0;
    for (const Pipe& pipe : chain.pipes) registerIoHandler(pipe.readEnd, IoDirection::Read, passByte, &chain);
    osWrite(chain.pipes[0].writeEnd, "x", 1);
    if (!vm.runUntil([&] { return chain.served == sizeOf(state); }))
      return state.SkipWithError("the chain stopped");
  }
  state.SetComplexityN(state.range(0));
}

// The same chain with the host's calls alone, each pipe in an epoll set from the start: what the pipes cost
// the kernel, which grows faster than their number once their buffers and wake-ups outgrow the caches.
struct HostPipeChain {
  HostPipeChain() = default;
  HostPipeChain(const HostPipeChain&) = delete;
  HostPipeChain& operator=(const HostPipeChain&) = delete;
  ~HostPipeChain() {
    for (const auto& ends : pipes) close(ends[0]), close(ends[1]);
    if (epoll >= 0) close(epoll);
  }

  std::vector<std::array<int, 2>> pipes;
  int epoll = epoll_create1(EPOLL_CLOEXEC);
};

void openDescriptorsOnTheHost(benchmark::State& state) {
  raiseDescriptorLimit();
  HostPipeChain chain;
  auto& pipes = chain.pipes;
  for (int i = 0; i < sizeOf(state); ++i) {
    std::array<int, 2> ends;
    if (chain.epoll < 0 || pipe2(ends.data(), O_CLOEXEC) < 0)
      return state.SkipWithError("too few descriptors");
    pipes.push_back(ends);
    epoll_event event{EPOLLIN, {}};
    epoll_ctl(chain.epoll, EPOLL_CTL_ADD, ends[0], &event);
  }
  char byte = 'x';
  for (auto _ : state) {
    if (write(pipes[0][1], &byte, 1) != 1) return state.SkipWithError("the chain stopped");
    for (size_t i = 0; i < pipes.size(); ++i) {
      epoll_event ready;
      if (epoll_wait(chain.epoll, &ready, 1, -1) != 1 || read(pipes[i][0], &byte, 1) != 1 ||
          (i + 1 < pipes.size() && write(pipes[i + 1][1], &byte, 1) != 1))
        return state.SkipWithError("the chain stopped");
    }
  }
  state.SetComplexityN(state.range(0));
}

void atSizes(benchmark::internal::Benchmark* benchmark, std::initializer_list<int> sizes) {
  for (const int size : sizes) benchmark->Arg(size);
  benchmark->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

void tenfold(benchmark::internal::Benchmark* benchmark, int size) { atSizes(benchmark, {size, 10 * size}); }

// For what a run leaves behind, as the atoms do.
void tenfoldOnce(benchmark::internal::Benchmark* benchmark, int size) {
  tenfold(benchmark, size);
  benchmark->Iterations(1);
}

// The pipes run at sizes between and beyond the tenfold pair of 500 and 5000, to show where the cost of each
// pipe rises.
void descriptorSizes(benchmark::internal::Benchmark* benchmark) {
  atSizes(benchmark, {100, 500, 1000, 2000, 5000, 9000});
}

BENCHMARK(threads)->Apply([](auto* b) { tenfold(b, 100'000); });
BENCHMARK(listLength)->Apply([](auto* b) { tenfold(b, 100'000); });
BENCHMARK(dictionaryKeys)->Apply([](auto* b) { tenfold(b, 100'000); });
BENCHMARK(atoms<1>)->Name("atoms")->Apply([](auto* b) { tenfoldOnce(b, 100'000); });
BENCHMARK(atoms<2'654'435'761>)->Name("scatteredAtoms")->Apply([](auto* b) { tenfoldOnce(b, 100'000); });
BENCHMARK(pickleNodes)->Apply([](auto* b) { tenfold(b, 100'000); });
BENCHMARK(protectedRoots)->Apply([](auto* b) { tenfold(b, 100'000); });
BENCHMARK(alarms)->Apply([](auto* b) { tenfold(b, 100'000); });
BENCHMARK(openDescriptors)->Apply(descriptorSizes);
BENCHMARK(openDescriptorsOnTheHost)->Apply(descriptorSizes);

}  // namespace
