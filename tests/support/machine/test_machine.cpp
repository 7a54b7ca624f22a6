/*
 * Drives the machine for tests through its global state, which outlives each TestMachine and so is
 * set up by the constructor and put back by the destructor. Code becomes a thread of the root
 * board, and runUntilIdle() runs the ready threads until none is left. Results come back through a
 * variable that the code binds at its end. Exceptions reach a handler that stores them here until
 * a test asks for them.
 */
#include "tests/support/machine/test_machine.h"

#include <list>
#include <stdexcept>

#include "app/startup.h"
#include "gc/collector.h"
#include "machine/installation.h"
#include "machine/propagation.h"
#include "machine/unify.h"
#include "os/clock.h"
#include "os/status_word.h"
#include "os/timer.h"
#include "pickle/pickle.h"
#include "scheduler/scheduler.h"
#include "scheduler/time_slice.h"
#include "support/config.h"
#include "terms/list.h"
#include "terms/printer.h"

namespace {

constexpr int ShownLimit = 50;

// Keeps what was raised even after it is reported, for lastException(); `unreported` counts the
// newest ones that raised() has yet to show.
std::list<Root> uncaught;
size_t unreported;
EngineConfig configAtStart;

// Installed as the machine's exception handler. It takes the exception from x[0] and proceeds, so
// the failure surfaces later, through raised() or outcome().
BuiltinStatus noteUncaught(TermWord* x, const int* /*locations*/) {
  uncaught.emplace_back(x[0]);
  ++unreported;
  return StatusProceed;
}

// An exception without the field is returned unchanged; otherwise a new record is built with the
// same label and the other fields.
TermWord withoutDebugField(TermWord exception) {
  if (!qx_recordField(exception, atoms::debug)) return exception;
  const RecordView record(qx_deref(exception));
  std::vector<Field> fields;
  for (const TermWord feature : record.arity().features()) {
    if (feature != atoms::debug) fields.push_back({feature, record.find(feature)});
  }
  return qx_makeRecord(record.label(), fields);
}

}  // namespace

TestMachine::TestMachine() {
  setManualTicks(true);
  qx_bootMachine();
  // Copied after the boot, so the destructor returns to the booted settings whatever a test
  // changes.
  configAtStart = config;
  // Static, so the builtin is made once and shared by all later machines of the process.
  static const TermWord handler = BuiltinConst::make("noteUncaught", 1, 0, noteUncaught, true)->term();
  machine.exceptionHandler = handler;
}

// What is reset here is global and would otherwise leak into the next test. Emptying the ready
// queues drops the threads that could still run.
TestMachine::~TestMachine() {
  qx_leaveAllBoards();
  machine.readyQueues.init();
  // The thread that would have run what is queued at the top level is gone with the others.
  if (machine.rootBoard->propagationQueue) qx_disposePropagationQueue(machine.rootBoard);
  machine.debugMode = machine.propLocation = machine.profiling = false;
  statusWord.clearAll();
  setCollectorStress(false);
  yieldAtEveryCheckPoint(false);
  config = configAtStart;
  uncaught.clear();
  unreported = 0;
}

std::string TestMachine::show(TermWord term) { return qx_termText(term, ShownLimit, ShownLimit); }

void TestMachine::bind(std::string_view a, std::string_view b) {
  const TermWord first = term(a);
  qx_unifyInThread(first, term(b));
  runUntilIdle();
}

// Builds the text of a functor's apply procedure. For {"System.show"} it allocates two y
// registers: y0 holds Boot's obtain, and y1 first the module, then its show. The inner procedure
// captures (y1), so the code finds it as g0. The closure must be made before deAllocateL, while
// the y registers still exist.
std::string TestMachine::saveApplication(const std::string& path,
                                         const std::vector<std::string_view>& builtins,
                                         std::string_view code) {
  std::string text = "allocateL " + std::to_string(builtins.size() + 1) +
                     "; inlineDot x0 'Boot' x0; inlineDot x0 obtain x0; move x0 y0\n";
  std::string captured;
  int count = 0;
  for (const std::string_view builtin : builtins) {
    const std::string module(builtin.substr(0, builtin.find('.'))), name(builtin.substr(module.size() + 1));
    const std::string y = " y" + std::to_string(++count);
    text +=
        "putConstant true x0; putConstant '" + module + "' x1; createVariableMove" + y + " x2; call y0 3\n";
    text += "move" + y + " x0; inlineDot x0 '" + name + "' x0; move x0" + y + "\n";
    captured += y;
  }
  text += "proc main/0 x0" + (count ? " (" + captured.substr(1) + ")\n" : "\n") + std::string(code) +
          "\nreturn\nend\ndeAllocateL; tailCall x0 0";
  const TermWord functor = qx_makeRecord(qx_atomFromString("functor"), {{atoms::apply, procedure(2, text)}});
  if (saveToFile(functor, path) != StatusProceed) throw std::invalid_argument(show(machine.exception.value));
  return path;
}

// The thread is only queued; it takes its first step in a later runUntilIdle().
ThreadRecord* TestMachine::spawn(std::string_view code, Priority priority) {
  const TermWord body = procedure(0, std::string(code) + "\nreturn");
  ThreadRecord* thread = qx_newRunnableThread(machine.rootBoard, priority);
  thread->stack->pushCall(body);
  return thread;
}

void TestMachine::run(std::string_view code) {
  spawn(code);
  runUntilIdle();
}

// The result is bound as a list of one element. So x0 may itself be an unbound variable and still
// count as a result, while code that never reaches its end leaves Evaluated unbound. A `return` in
// the code would skip this last part.
std::string TestMachine::evaluate(std::string_view code) {
  result_ = qx_makeVariable();
  define("Evaluated", result_);
  run(std::string(code) + "\nputConstant Evaluated x1; getList x1; unifyValue x0; unifyLiteral nil");
  return outcome();
}

// Inputs go to x1 and up, outputs follow: with two inputs and one output the call uses x1 x2 x3,
// and x3 is then unified with CallOutput in x0. With several outputs, x0 is overwritten by a #
// record of them all.
std::string TestMachine::call(std::string_view builtin, std::string_view inputs) {
  std::string code;
  int count = 0;
  for (const std::string_view input : splitWords(inputs)) {
    code += "putConstant " + std::string(input) + " x" + std::to_string(++count) + "\n";
  }
  const int outArity = findBuiltin(builtin)->outArity;
  code += "callBI " + std::string(builtin);
  for (int index = 1; index <= count + outArity; ++index) code += " x" + std::to_string(index);
  if (outArity == 0) return evaluate(code + "\nputConstant ok x0");

  const std::string first = "x" + std::to_string(count + 1);
  // A Root, because the run may collect before the variable is named.
  const Root out = qx_makeVariable();
  define("CallOutput", out);
  code += "\nputConstant CallOutput x0; unify x0 " + first;
  if (outArity > 1) code += "\nputRecord '#' " + std::to_string(outArity) + " x0";
  for (int index = 1; outArity > 1 && index <= outArity; ++index)
    code += "; setValue x" + std::to_string(count + index);
  std::string shown = evaluate(code);
  // Named after the evaluation, so an `Out` among the inputs still means the output of an earlier
  // call.
  define("Out", out);
  return shown;
}

// Exceptions come first and are used up by being shown; asked again, it tells the result or
// "suspended".
std::string TestMachine::outcome() {
  if (unreported > 0) return raised();
  return result() ? show(result()) : "suspended";
}

TermWord TestMachine::result() const {
  const TermWord list = qx_deref(result_);
  return qx_isPair(list) ? qx_follow(qx_head(list)) : 0;
}

// Starts at the oldest unreported one: with three stored and two unreported, at the second. The
// count drops to 0, but the list stays.
std::string TestMachine::raised() {
  std::string text;
  for (auto each = std::prev(uncaught.end(), static_cast<ptrdiff_t>(std::exchange(unreported, 0)));
       each != uncaught.end(); ++each) {
    text += (text.empty() ? "" : "\n") + show(withoutDebugField(*each));
  }
  return text;
}

TermWord TestMachine::lastException() const { return uncaught.empty() ? 0 : qx_follow(uncaught.back()); }

// The status flags are served before each look at the queues, since that may make threads ready.
// At the end the boards are left, so the caller goes on at the top level.
void TestMachine::runUntilIdle() {
  for (handleStatusFlags(); !machine.readyQueues.isEmpty(); handleStatusFlags()) {
    // A tick before each slice makes the thread yield at its next check point.
    if (alwaysYield_) tick();
    runNextThread();
  }
  qx_leaveAllBoards();
}

// The condition is tested once the machine is idle, and before the clock, so even a timeout of 0
// runs the machine and asks once. Each wait is given one timer tick.
bool TestMachine::runUntil(const std::function<bool()>& isDone, int64_t timeoutMs) {
  const int64_t deadline = wallClockMs() + timeoutMs;
  for (runUntilIdle(); !isDone(); runUntilIdle()) {
    if (wallClockMs() > deadline) return false;
    waitOnce(TimerTickMs);
  }
  return true;
}

void TestMachine::tick() { qx_timerTick(); }

void TestMachine::collect() {
  // The collection is started from the top level, whatever board was current.
  qx_leaveAllBoards();
  qx_garbageCollect();
}

void TestMachine::collectBetweenSlices(bool on) { setCollectorStress(on); }

bool TestMachine::isStressRun() { return qx_envFlag("QX_GC_STRESS", false); }
