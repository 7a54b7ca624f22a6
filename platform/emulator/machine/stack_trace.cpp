// The operations of a task stack that describe its frames.

#include <cstdio>

#include "code/display.h"
#include "code/frame_records.h"
#include "machine/debug_hooks.h"
#include "machine/task_stack.h"
#include "terms/list.h"
#include "terms/record.h"

namespace {

// The frame itself or the first below it that stands for a call, a lock or the end of the thread.
const Frame* skipBookkeeping(const Frame* frame) {
  // The walk goes towards the base and relies on the taskEmptyStack frame to end it.
  while (!frame->isCode() && !frame->is(Opcode::taskCallCont) && !frame->is(Opcode::taskDebugCont) &&
         !frame->is(Opcode::taskLock) && !frame->is(Opcode::taskEmptyStack)) {
    --frame;
  }
  return frame;
}

TermWord describeCode(CodeWord* pc, TermWord* y, ProcedureConst* g, int frameId) {
  const CodeWord* definition = CodeArea::definitionOf(pc);
  // Code without a known definition gives 0, which the callers treat as nothing to show.
  return definition ? qx_procFrameRecord(pc, definition, frameId, y, g) : 0;
}

TermWord describeCFunction(const Frame& frame, const Frame& caller, ThreadRecord* thread, int frameId) {
  // This kind of frame keeps the function in y and its argument vector in g.
  const BuiltinConst* builtin = qx_builtinOfFunction(cFunctionAt(frame.y));
  std::vector<Field> fields = {
      {qx_atomFromString("data"), builtin ? builtin->name : qx_makeName(qx_currentBoard())},
      {atoms::args, qx_makeList(qx_vectorElements(fromWord<TermWord>(frame.g)))},
      {qx_atomFromString("thr"), debugHooks.threadValue(thread)},
      {qx_atomFromString("kind"), qx_atomFromString("call")},
      {qx_atomFromString("time"), codeTimeStamp(caller.pc)},
      {qx_atomFromString("origin"), qx_atomFromString("builtinFrame")}};
  if (frameId != NoFrameId) fields.push_back({qx_atomFromString("frameID"), qx_intFromLong(frameId)});
  return qx_makeRecord(qx_atomFromString("entry"), fields);
}

// The offset from the base in words. If a frame had 3 words, the frame at index 4 would get 12;
// frameVariables divides again to find it.
int idOf(const Frame* frame, const Frame* base) { return static_cast<int>((frame - base) * Frame::Words); }

}  // namespace

TermWord TaskStack::describeFrame(const Frame* frame, ThreadRecord* thread, bool verbose) const {
  const int frameId = verbose ? NoFrameId : idOf(frame, base);
  if (frame->is(Opcode::taskDebugCont)) {
    // In a debug frame g holds the mode rather than a procedure.
    const char* label = DebugMode(frame->g) == DebugMode::Exit ? "exit" : "entry";
    return debugHooks.frameRecord(fromWord<DebugFrame>(frame->y), label, thread, frameId);
  }
  if (!frame->isCode() && !frame->is(Opcode::taskCFunCont)) return 0;
  const Frame* below = skipBookkeeping(frame - 1);
  // A frame with nothing but the end of the thread below it is left out of the description.
  if (below->is(Opcode::taskEmptyStack)) return 0;
  // Decided before the test for locks and debug frames, so a builtin's frame is described even
  // above one of these.
  if (!frame->isCode()) return describeCFunction(*frame, *below, thread, frameId);
  // The frame under a lock or a debug frame stands for the same call.
  if (below->is(Opcode::taskLock) || below->is(Opcode::taskDebugCont)) return 0;
  return describeCode(frame->pc, fromWord<TermWord>(frame->y), fromWord<ProcedureConst>(frame->g), frameId);
}

// Drops frames until a catch is on top, removes that too and answers true. Without a catch the
// bottom frame stays and the answer is false. If `descriptions` is null, nothing is described;
// otherwise the list starts at the point of the raise.
bool TaskStack::unwindToCatch(ThreadRecord* thread, const Continuation& raisePoint, TermWord* descriptions,
                              bool verbose) {
  ListBuilder passed;
  const auto note = [&](TermWord description) {
    if (description) passed.add(description);
  };
  // The raise point is not on the stack and so has no id. It is noted only if plain code comes
  // next, since a lock or debug frame would stand for the same call.
  if (descriptions && raisePoint.pc && skipBookkeeping(&topFrame())->isCode()) {
    note(describeCode(raisePoint.pc, raisePoint.y, raisePoint.g, NoFrameId));
  }
  while (!topFrame().is(Opcode::taskEmptyStack) && !topFrame().is(Opcode::taskCatch)) {
    // Described before it is unwound, while the frame is still there to be read.
    if (descriptions) note(describeFrame(&topFrame(), thread, verbose));
    unwindFrame(thread);
  }
  if (descriptions) *descriptions = passed.finish();
  if (!topFrame().is(Opcode::taskCatch)) return false;
  pop();
  return true;
}

TermWord TaskStack::stackTrace(ThreadRecord* thread, bool verbose, int limit) const {
  ListBuilder trace;
  for (const Frame* frame = &topFrame(); frame > base && limit != 0; --frame) {
    if (const TermWord description = describeFrame(frame, thread, verbose)) {
      trace.add(description);
      // Only frames that yield a description use up the limit. A negative limit never reaches 0,
      // so the whole stack is shown.
      if (limit > 0) --limit;
    }
  }
  return trace.finish();
}

TermWord TaskStack::frameVariables(int frameId) const {
  // Ids come from outside the stack, so negative ones, those that fall inside a frame and those
  // past the top answer unit.
  if (frameId < 0 || frameId % Frame::Words != 0 || frameId / Frame::Words >= size()) return names::unit;
  const Frame& frame = base[frameId / Frame::Words];
  if (frame.is(Opcode::taskDebugCont)) return debugFrameVariables(*fromWord<DebugFrame>(frame.y));
  if (!frame.isCode()) return names::unit;
  return qx_frameVarList(frame.pc, fromWord<TermWord>(frame.y), fromWord<ProcedureConst>(frame.g));
}

// Sets the mode of the debug frames around a given one: those above it run freely, while it and
// those below it step. For id 12, a frame with id 15 runs and those with 12 and 9 step. Frames in
// exit mode keep it.
void TaskStack::unleash(int frameId) {
  for (Frame* frame = &topFrame(); frame > base; --frame) {
    if (!frame->is(Opcode::taskDebugCont) || DebugMode(frame->g) == DebugMode::Exit) continue;
    frame->g = static_cast<uint32_t>(idOf(frame, base) > frameId ? DebugMode::Running : DebugMode::Stepping);
  }
}

void TaskStack::print(int limit) const {
  const Frame* frame = &topFrame();
  if (frame == base) std::fputs("*** EMPTY\n", stderr);
  for (; frame > base && limit != 0; --frame, --limit) {
    std::fprintf(stderr, "*** PC: %08X Y: %08X, G: %08X\n", frame->pc.word(), frame->y, frame->g);
    printCodeToStderr(frame->pc, 1);
  }
  // Frames remain above the base only if the limit ended the loop, and the dots say so. With five
  // frames and a limit of 2, two are printed before them.
  std::fputs(frame > base ? "*** ...\n***\n" : "***\n", stderr);
  std::fflush(stderr);
}

TermWord debugFrameVariables(const DebugFrame& frame) { return qx_frameVarList(frame.pc, frame.y, frame.g); }
