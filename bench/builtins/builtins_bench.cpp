// The builtins that inner loops call, each in a bytecode loop. The empty loop shows what to subtract.
#include "bench/bytecode_loop.h"

namespace {

// The setup leaves a value in x1, which the body finds there, with the counter in x0 and 7 in x2.
void loop(benchmark::State& state, const std::string& setup, const std::string& body) {
  TestMachine vm;
  timeBytecodeLoop(state, vm, "putConstant 7 x2\n" + setup, body);
}

BENCHMARK_CAPTURE(loop, empty, "", "skip");
BENCHMARK_CAPTURE(loop, multiply, "", "callBI Number.* x0 x2 x3");
BENCHMARK_CAPTURE(loop, remainder, "", "callBI Int.mod x0 x2 x3");
BENCHMARK_CAPTURE(loop, floatMultiply, "putConstant 1.5 x1", "callBI Number.* x1 x1 x3");
BENCHMARK_CAPTURE(loop, portSend, "createVariable x1; callBI Port.new x1 x1", "callBI Port.send x1 x0");
BENCHMARK_CAPTURE(loop, cellExchange, "callBI Cell.new x2 x1", "callBI Cell.exchangeFun x1 x0 x3");
BENCHMARK_CAPTURE(loop, arrayPut, "callBI Array.new x2 x2 x2 x1", "callBI Array.put x1 x2 x0");
BENCHMARK_CAPTURE(loop, dictionaryPut, "callBI Dictionary.new x1", "callBI Dictionary.put x1 x2 x0");

}  // namespace
