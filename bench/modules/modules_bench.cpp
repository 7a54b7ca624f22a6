// What a program pays to draw and to write: Tk commands rendered and sent, and OS.write, each in a bytecode
// loop that writes into the null device. The empty loop shows what to subtract.
#include "bench/bytecode_loop.h"
#include "os/descriptors.h"
#include "os/files.h"

namespace {

// The body finds the descriptor in x1, the term in x2, and the counter in x0.
void loop(benchmark::State& state, const std::string& term, const std::string& body) {
  TestMachine vm;
  const OwnedDescriptor sink(osOpen("/dev/null", OpenWriteOnly));
  vm.define("Sink", qx_makeSmallInt(sink.get()));
  vm.define("Term", vm.term(term));
  vm.run("putConstant Sink x0; callBI Dictionary.new x1; createVariable x2; callBI Tk.init x0 x1 x2");
  timeBytecodeLoop(state, vm, "putConstant Sink x1; putConstant Term x2", body);
}

constexpr char Button[] =
    "button('#'('.' 0 '.' 1) text:'Press [me] for $1' command:q(qxr pressed) bg:c(0 64 128) padx:40)";
constexpr char Line[] = "\"a line of text that a program writes to a file, and then one more\"#[10]";

BENCHMARK_CAPTURE(loop, empty, "unit", "skip");
BENCHMARK_CAPTURE(loop, tkSendButton, Button, "callBI Tk.send x2");
BENCHMARK_CAPTURE(loop, osWriteLine, Line, "callBI OS.write x1 x2 x3");

}  // namespace
