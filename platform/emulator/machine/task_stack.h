// A thread's continuations, as frames of three words on the heap. A frame's code address is either compiled
// code or the marker of a task instruction, which gives the other two words their meaning:
//
//   code address      g: the procedure        y: its environment
//   taskXCont                                 y: saved X registers for the code frame below
//   taskCallCont      g: the arguments        y: the term to call
//   taskCFunCont      g: the arguments        y: the index of a C function
//   taskDebugCont     g: a DebugMode          y: a DebugFrame
//   taskLock                                  y: the lock to release
//   taskSetSelf                               y: the previous self
//   taskProfileCall                           y: the previous profile entry
//   taskLPQ                                   y: the board whose propagators are to run
//   taskActor         g: its instruction      y: the actor whose decision the thread awaits
//                     g: a guard board        y: 0, above the continuation of a thread that gave up the
//                                                processor inside one of its own guards, which it re-enters
//   taskCatch         lies on the handler's code frame
//   taskEmptyStack    is always the lowest frame
#pragma once

#include <initializer_list>
#include <span>

#include "code/code_area.h"
#include "terms/term_vector.h"

struct Board;

struct Frame {
  static constexpr uint32_t Words = 3;

  static Frame code(CodeWord* pc, TermWord* y, ProcedureConst* g) { return {toWord(g), toWord(y), pc}; }
  static Frame task(Opcode task, uint32_t y = 0, uint32_t g = 0) { return {g, y, taskMarker(task)}; }
  static Frame guardReentry(Board* guard) { return task(Opcode::taskActor, 0, toWord(guard)); }

  bool is(Opcode task) const { return opcodeAt(pc) == task; }
  bool isCode() const { return occursInCode(opcodeAt(pc)); }
  bool isGuardReentry() const { return is(Opcode::taskActor) && y == 0; }
  bool isActorFrameOf(const void* actor) const { return is(Opcode::taskActor) && y == toWord(actor); }

  uint32_t g;
  uint32_t y;
  Low<CodeWord> pc;
};

// Where code goes on. The X registers are saved only where that code needs them.
struct Continuation {
  Low<CodeWord> pc = nullptr;
  Low<TermWord> x = nullptr;
  Low<TermWord> y = nullptr;
  Low<ProcedureConst> g = nullptr;
};

enum class DebugMode : uint32_t { Stepping, Running, Exit };

// What a debugEntry notes for the debugger and for its debugExit.
struct DebugFrame {
  void dispose() {
    qx_freeVector(arguments);
    freeListDelete(this);
  }

  Low<CodeWord> pc;
  Low<TermWord> y;
  Low<ProcedureConst> g;
  TermWord data = 0;                  // The callee, if there is one.
  Low<TermWord> arguments = nullptr;  // An argument that is not known yet is 0.
};

// A frame has no room for a native pointer.
uint32_t internCFunction(BuiltinFunction function);
BuiltinFunction cFunctionAt(uint32_t index);

struct TaskStack {
  // An unused stack of so many words, at least one frame's. Its frames take the whole frames that fit.
  static TaskStack* make(uint32_t words);

  uint32_t size() const { return top - base; }
  uint32_t capacity() const { return end - base; }
  Frame& topFrame() const { return top[-1]; }

  // Makes room for one more frame: the words grow by half, to at least 64. A stack that has reached the
  // configured maximum first moves the maximum up by half.
  void reserve();

  void push(Frame frame) {
    if (top == end) [[unlikely]]
      reserve();
    *top = frame;
    top = top + 1;
  }
  Frame pop() { return *(top = top - 1); }

  void pushEmptyFrame() { push(Frame::task(Opcode::taskEmptyStack)); }
  void pushContinuation(const Continuation& continuation);
  void pushCallVector(TermWord procedure, TermWord* arguments) {
    push(Frame::task(Opcode::taskCallCont, procedure, toWord(arguments)));
  }
  void pushCall(TermWord procedure, std::span<const TermWord> arguments) {
    pushCallVector(procedure, qx_makeVector(arguments));
  }
  void pushCall(TermWord procedure, std::initializer_list<TermWord> arguments = {}) {
    pushCall(procedure, std::span(arguments.begin(), arguments.size()));
  }
  void pushCFun(BuiltinFunction function, std::span<const TermWord> arguments) {
    push(Frame::task(Opcode::taskCFunCont, internCFunction(function), toWord(qx_makeVector(arguments))));
  }

  // False when all that is left is the end of the thread or a run of propagators.
  bool hasWork() const { return !topFrame().is(Opcode::taskEmptyStack) && !topFrame().is(Opcode::taskLPQ); }

  // Pops a frame that is not going to run, and undoes what it stands for.
  void unwindFrame(ThreadRecord* thread);

  // Unwinds to the nearest handler and leaves its frame on top; false when there is none. With `descriptions`
  // it also answers the list of the frames passed, starting with the raise point.
  bool unwindToCatch(ThreadRecord* thread, const Continuation& raisePoint, TermWord* descriptions,
                     bool verbose);

  // For the debugger. A frame's id is the index of its first word.

  // A record, or 0 for a frame that has no description. A verbose one holds the variables instead of the id.
  TermWord describeFrame(const Frame* frame, ThreadRecord* thread, bool verbose) const;

  // At most `limit` descriptions, or all for -1, the topmost first.
  TermWord stackTrace(ThreadRecord* thread, bool verbose, int limit) const;
  TermWord frameVariables(int frameId) const;

  // Lets the frames above this one run without stopping at their exits.
  void unleash(int frameId);
  void print(int limit) const;

  Low<Frame> top;  // The first free frame.
  Low<Frame> base;
  Low<Frame> end;
  Low<TaskStack> nextFree;
  uint32_t words;  // That the memory has, which may be one or two more than its frames take.
};

// The first `count` X registers as a vector.
TermWord* qx_saveXRegisters(uint32_t count);
