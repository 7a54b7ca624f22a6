#include "builtins/debug_events.h"

#include "builtins/thread_value.h"
#include "code/frame_records.h"
#include "machine/unify.h"
#include "machine/variable.h"

namespace {

// The stream belongs to the top level, so an event must stay when the current space is left. The tail moves
// on first because waking a reader may cause the next event.
void appendEvent(TermWord event) {
  const TermWord next = qx_makeVariable(machine.rootBoard);
  const TermWord tail = std::exchange(machine.debugStreamTail, next);
  const TermWord word = qx_deref(tail);
  if (qx_isFreeVar(word) || qx_varObjectOfKind(word, VarKindSimple)) {
    qx_bindVarUntrailed(tail, qx_makePair(event, next));
  } else {
    qx_unifyInThread(tail, qx_makePair(event, next));
  }
}

Field field(const char* feature, TermWord value) { return {qx_atomFromString(feature), value}; }
Field threadField(ThreadRecord* thread) { return field("thr", makeThreadValue(thread)); }

void appendThreadEvent(const char* label, ThreadRecord* thread) {
  appendEvent(qx_makeRecord(qx_atomFromString(label), {threadField(thread)}));
}

// An argument that is not known yet becomes a variable, which the frame keeps for the engine to bind.
TermWord argumentList(DebugFrame* frame) {
  const std::span<TermWord> arguments = qx_vectorElements(frame->arguments);
  for (TermWord& argument : arguments) {
    if (!argument) argument = qx_makeVariable();
  }
  return qx_makeList(arguments);
}

TermWord debugFrameRecord(DebugFrame* frame, const char* label, ThreadRecord* thread, int frameId) {
  const CodePosition position = positionOfDebugInstruction(frame->pc);
  std::vector<Field> fields = {
      frameId == NoFrameId ? field("vars", debugFrameVariables(*frame))
                           : field("frameID", qx_intFromLong(frameId)),
      field("time", codeTimeStamp(frame->pc)),
      threadField(thread),
      field("file", position.file),
      field("line", qx_intFromLong(std::abs(position.line))),
      field("column", qx_intFromLong(position.column)),
      field("origin", qx_atomFromString("debugFrame")),
      field("PC", qx_intFromLong(frame->pc.word())),
      field("kind", position.kind),
  };
  if (frame->data) fields.push_back(field("data", frame->data));
  if (frame->arguments) fields.push_back(field("args", argumentList(frame)));
  return qx_makeRecord(qx_atomFromString(label), fields);
}

void debugEventBreakpoint(ThreadRecord* thread) { appendThreadEvent("breakpoint", thread); }
void debugEventBlocked(ThreadRecord* thread) { appendThreadEvent("blocked", thread); }
void debugEventReady(ThreadRecord* thread) { appendThreadEvent("ready", thread); }
void debugEventTerm(ThreadRecord* thread) { appendThreadEvent("term", thread); }
void debugEventUpdate(ThreadRecord* thread) { appendThreadEvent("update", thread); }

void debugEventException(ThreadRecord* thread, TermWord exception) {
  thread->set(ThreadFlag::Stopped);
  appendEvent(qx_makeRecord(atoms::exception, {threadField(thread), field("exc", exception)}));
}

void debugEventEntry(DebugFrame* frame, int frameId) {
  machine.currentThread->set(ThreadFlag::Stopped);
  appendEvent(debugFrameRecord(frame, "entry", machine.currentThread, frameId));
}

void debugEventExit(DebugFrame* frame, int frameId) {
  machine.currentThread->set(ThreadFlag::Stepping, ThreadFlag::Stopped);
  appendEvent(debugFrameRecord(frame, "exit", machine.currentThread, frameId));
}

}  // namespace

void debugStopAtBreakpoint(ThreadRecord* thread) {
  if (thread->has(ThreadFlag::Traced) && thread->has(ThreadFlag::Stepping)) return;
  thread->set(ThreadFlag::Traced, ThreadFlag::Stepping);
  debugEventBreakpoint(thread);
}

void initDebugHooks() {
  debugHooks = {
      .eventBlocked = debugEventBlocked,
      .eventReady = debugEventReady,
      .eventTerm = debugEventTerm,
      .eventUpdate = debugEventUpdate,
      .stopAtBreakpoint = debugStopAtBreakpoint,
      .eventException = debugEventException,
      .eventEntry = debugEventEntry,
      .eventExit = debugEventExit,
      .threadValue = makeThreadValue,
      .frameRecord = debugFrameRecord,
  };
}
