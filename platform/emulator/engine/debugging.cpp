/*
 * Records debug frames around single steps of code compiled for debugging, and attributes calls to
 * procedures for the profiler. An entry instruction allocates a DebugFrame and pushes it as a task
 * frame with a mode, and the matching exit instruction looks for it on top of the stack, delivers
 * outputs and removes it. The mode decides how much happens at the exit. The task frame holds the
 * pointer to the DebugFrame, so whoever finally takes the frame off must dispose of it. Profiling
 * uses the task stack similarly, to get back to the caller's record.
 */
#include "engine/debugging.h"

#include "code/breakpoints.h"
#include "code/frame_records.h"
#include "code/side_records.h"
#include "engine/unification.h"
#include "machine/debug_hooks.h"
#include "machine/profile.h"
#include "support/diagnostics.h"

namespace {

TermWord registerOf(const CodeWord* pc, int operand) {
  return registerFile(infoAt(pc).kinds[operand - 1])[registerOperand(pc, operand)];
}

bool isCallKind(TermWord kind) { return kind == atoms::callC || kind == atoms::callF; }

void noteCall(DebugFrame& frame, TermWord callee, uint32_t arity) {
  frame.data = callee;
  frame.arguments = qx_saveXRegisters(arity);
}

// While the thread is stepped, the debugger is shown variables for the outputs, which the exit binds.
void noteBuiltinCall(DebugFrame& frame, const CodeWord* pc) {
  // The vector holds the inputs first and then one slot per output, the layout that deliverOutputs
  // relies on. A 0 marks a slot with nothing to unify with yet.
  auto* locations = pointerOperand<ArgLocations>(pc, 2);
  std::vector<TermWord> arguments;
  for (const int input : locations->inputs()) arguments.push_back(machine.x[input]);
  for (uint32_t output = 0; output < locations->outCount; ++output) {
    arguments.push_back(machine.currentThread->has(ThreadFlag::Stepping) ? qx_makeVariable() : 0);
  }
  frame.data = pointerOperand<BuiltinConst>(pc, 1)->term();
  frame.arguments = qx_makeVector(arguments);
}

void noteCallee(DebugFrame& frame, const CodeWord* pc) {
  const Opcode opcode = opcodeAt(pc);
  if (opcode == Opcode::callBI) return noteBuiltinCall(frame, pc);
  if (opcode == Opcode::marshalledFastCall) return noteCall(frame, pc[1], CallShape::fromWord(pc[2]).arity);
  if (isBetween(opcode, Opcode::callX, Opcode::callG)) return noteCall(frame, registerOf(pc, 1), pc[2]);
  if (opcode != Opcode::genFastCall && opcode != Opcode::fastCall) return;
  const auto* cache = pointerOperand<CallCache>(pc, 1);
  // A cache without a procedure leaves the frame with no callee and no arguments.
  if (cache->procedure) noteCall(frame, cache->procedure->term(), cache->arity);
}

// The one term that a step of another kind than a call is about, or 0.
TermWord subjectOf(TermWord kind, const CodeWord* pc) {
  const Opcode opcode = opcodeAt(pc);
  if (kind == atoms::lockC || kind == atoms::lockF)
    return opcode == Opcode::lockThread ? registerOf(pc, 2) : 0;
  if (kind == atoms::conditionalC || kind == atoms::conditionalF) {
    return isBetween(opcode, Opcode::testLiteralX, Opcode::testBoolG) ? registerOf(pc, 1) : 0;
  }
  // These instructions carry the constant itself in their first operand word, so it is read
  // directly and not through a register.
  const bool holdsName = isBetween(opcode, Opcode::putConstantX, Opcode::putConstantG) ||
                         isBetween(opcode, Opcode::getLiteralX, Opcode::getLiteralG);
  return holdsName && (kind == atoms::nameGenerationC || kind == atoms::nameGenerationF) ? pc[1] : 0;
}

DebugFrame* makeDebugFrame() {
  auto* frame = freeListNew<DebugFrame>(engineState.pc, engineState.y, engineState.g);
  const TermWord kind = engineState.pc[DebugKind];
  if (isCallKind(kind)) {
    noteCallee(*frame, followingInstruction());
  } else if (const TermWord subject = subjectOf(kind, followingInstruction())) {
    frame->arguments = qx_makeVector({&subject, 1});
  }
  return frame;
}

// Answers the frame's id.
int pushDebugFrame(DebugFrame* frame, DebugMode mode) {
  engineState.stack->push(Frame::task(Opcode::taskDebugCont, toWord(frame), static_cast<uint32_t>(mode)));
  // The id is the word offset of the new frame from the stack's base: with five frames after the
  // push, it is 4 * Frame::Words.
  return static_cast<int>((engineState.stack->size() - 1) * Frame::Words);
}

EngineResult deliverOutputs(DebugFrame& frame) {
  // The frame still points at the entry instruction, so the call is found right behind it. With
  // two inputs and one output, the output's slot is arguments[2].
  const CodeWord* call = nextInstruction(frame.pc);
  if (!frame.arguments || !isCallKind(frame.pc[DebugKind]) || opcodeAt(call) != Opcode::callBI)
    return EngineProceed;
  auto* locations = pointerOperand<ArgLocations>(call, 2);
  TermWord* shown = frame.arguments + locations->inCount;
  for (const int output : locations->outputs()) {
    const TermWord value = machine.x[output];
    if (!*shown) {
      *shown = value;
    } else if (value) {
      const EngineResult result = unifyOrStop(*shown, value, UnifyContext::Registers);
      if (result != EngineProceed) return result;
    }
    ++shown;
  }
  return EngineProceed;
}

}  // namespace

EngineResult enterDebugFrame() {
  ThreadRecord* thread = machine.currentThread;
  if (!(machine.debugMode || thread->has(ThreadFlag::Traced)) || !machine.onToplevel()) {
    // The frame is pushed in Exit mode, so the exit instruction merely disposes of it and reports
    // nothing.
    if (machine.propLocation)
      pushDebugFrame(freeListNew<DebugFrame>(engineState.pc, nullptr, engineState.g), DebugMode::Exit);
    return nextInstruction();
  }
  // This comes before Stepping is tested, so a flag that the hook sets already counts for this
  // step.
  if (positionOfDebugInstruction(engineState.pc).line < 0) debugHooks.stopAtBreakpoint(thread);
  DebugFrame* frame = makeDebugFrame();
  if (!thread->has(ThreadFlag::Stepping)) {
    pushDebugFrame(frame, DebugMode::Running);
    return nextInstruction();
  }
  debugHooks.eventEntry(frame, pushDebugFrame(frame, DebugMode::Stepping));
  // Going on behind the entry instruction keeps it from pushing a second frame when the thread
  // resumes.
  return yieldAt(followingInstruction());
}

EngineResult exitDebugFrame() {
  const Frame top = engineState.stack->topFrame();
  if (!top.is(Opcode::taskDebugCont)) return nextInstruction();
  auto* frame = fromWord<DebugFrame>(top.y);
  const auto mode = DebugMode(top.g);
  // A frame in Exit mode has no outputs to deliver: its pc may by now be that of the exit
  // instruction. When delivery stops early, the frame is still on the stack.
  if (mode != DebugMode::Exit) {
    if (const EngineResult result = deliverOutputs(*frame); result != EngineProceed) return result;
  }
  engineState.stack->pop();
  if (mode != DebugMode::Stepping || !machine.currentThread->has(ThreadFlag::Traced)) {
    frame->dispose();
    return nextInstruction();
  }
  // The frame stays for the debugger to look at, and this instruction runs again to remove it.
  frame->pc = engineState.pc;
  debugHooks.eventExit(frame, pushDebugFrame(frame, DebugMode::Exit));
  return yieldAt(engineState.pc);
}

// Reached when a debug frame is run as a task, because no exit instruction has removed it.
EngineResult dropForgottenDebugFrame() {
  auto* frame = fromWord<DebugFrame>(takeTaskFrame().y);
  QX_warning("TASKDEBUGCONT instruction executed -- this should not happen.");
  if (machine.currentThread->isWatched()) debugHooks.eventUpdate(machine.currentThread);
  frame->dispose();
  return popAndGo();
}

EngineResult enterProfile() {
  ProcedureEntry* entry = engineState.g->entry;
  ++entry->calls;
  // Direct recursion counts the call but pushes nothing, as the record stays the same. When A
  // calls B, A's record is pushed, and leaveProfile switches back to it once B has returned.
  if (entry != currentProfileEntry) {
    engineState.stack->push(Frame::task(Opcode::taskProfileCall, toWord(currentProfileEntry)));
    switchProfileRecord(entry);
  }
  return nextInstruction();
}

EngineResult leaveProfile() {
  switchProfileRecord(fromWord<ProcedureEntry>(takeTaskFrame().y));
  return popAndGo();
}
