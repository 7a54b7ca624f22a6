// The Debug module: what a debugger needs to steer threads and to look into them.

#include "builtins/debug_events.h"
#include "builtins/thread_value.h"
#include "code/breakpoints.h"
#include "support/config.h"
#include "terms/printer.h"

namespace {

BuiltinStatus BIdebugGetStream(TermWord* x, const int* locations) {
  return Args{x, locations}.result(0, machine.debugStreamTail);
}

template <ThreadFlag Flag>
BuiltinStatus BIdebugSetFlag(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  QX_EXPECT(on, args.boolean(1));
  thread->assign(Flag, on);
  return StatusProceed;
}

BuiltinStatus BIdebugThreadUnleash(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  QX_EXPECT(frameId, args.intValue(1));
  if (thread->hasTaskStack()) thread->stack->unleash(frameId);
  return StatusProceed;
}

template <uint16_t ThreadRecord::*Id>
BuiltinStatus BIdebugGetId(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, threadArgument(args));
  return args.intResult(1, thread->*Id);
}

// An id has 16 bits, and only the low 16 bits of a larger integer count, whatever its size.
uint16_t lowSixteenBits(TermWord integer) {
  if (qx_isSmallInt(integer)) return static_cast<uint16_t>(qx_smallIntValue(integer));
  return static_cast<uint16_t>(mpz_fdiv_ui(IntOperand(integer), 1U << 16));
}

BuiltinStatus BIdebugSetId(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  QX_EXPECT(id, args.integer(1));
  thread->id = lowSixteenBits(id);
  thread->parentId = 1;
  return StatusProceed;
}

std::string_view baseName(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// Code is often compiled in another directory than it is debugged in, so only the base names count.
BuiltinStatus BIdebugBreakpointAt(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(line, args.longValue(1));
  const std::string file = qx_termText(args[0], config.errorPrintDepth, config.errorPrintWidth);
  bool matched = false;
  for (const auto& [instruction, position] : BreakpointPositions) {
    // The assembler notes a position on the compiler's word, before the instruction is there.
    if (position.line != line || !isBetween(opcodeAt(instruction), Opcode::debugEntry, Opcode::debugExit))
      continue;
    if (file.find(baseName(qx_literalPrintName(position.file))) == std::string::npos) continue;
    instruction[DebugLine] = qx_intFromLong(args[2] == names::true_ ? -line : line);
    matched = true;
  }
  return args.boolResult(3, matched);
}

BuiltinStatus BIdebugBreakpoint(TermWord* /*x*/, const int* /*locations*/) {
  if (machine.debugMode && machine.onToplevel()) debugStopAtBreakpoint(machine.currentThread);
  return StatusProceed;
}

BuiltinStatus BIdebugProcedureCoord(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.procedure(0).status);
  QX_EXPECT(procedure, args.constant<ProcedureConst>(0, "Procedure (no builtin)"));
  const CodeWord* definition = CodeArea::definitionOf(procedure->entry->code);
  if (!definition) return args.result(1, names::unit);
  const auto operands = CodeArea::readDefinitionOperands(definition);
  return args.result(1, qx_makeRecord(qx_atomFromString("def"),
                                      {{atoms::file, operands.file},
                                       {atoms::line, qx_intFromLong(operands.line)},
                                       {atoms::column, qx_intFromLong(operands.column)},
                                       {qx_atomFromString("PC"), qx_intFromLong(toWord(definition))}}));
}

BuiltinStatus BIdebugGetTaskStack(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, threadArgument(args));
  QX_EXPECT(depth, args.intValue(1));
  QX_EXPECT(verbose, args.boolean(2));
  if (thread->isDead() || !thread->hasTaskStack()) return args.result(3, atoms::nil);
  return args.result(3, thread->stack->stackTrace(thread, verbose, depth));
}

BuiltinStatus BIdebugGetFrameVariables(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  QX_EXPECT(frameId, args.intValue(1));
  return args.result(2, thread->hasTaskStack() ? thread->stack->frameVariables(frameId) : names::unit);
}

BuiltinStatus BIdebugGetLocation(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  return args.result(1, boardKindList(thread->board->resolved()));
}

}  // namespace

const BuiltinDescriptor* mod_int_Debug() {
  static const BuiltinDescriptor table[] = {
      {"getStream", 0, 1, BIdebugGetStream},
      {"setStepFlag", 2, 0, BIdebugSetFlag<ThreadFlag::Stepping>},
      {"setTraceFlag", 2, 0, BIdebugSetFlag<ThreadFlag::Traced>},
      {"checkStopped", 1, 1, BIthreadHasFlag<ThreadFlag::Stopped>},
      {"threadUnleash", 2, 0, BIdebugThreadUnleash},
      {"setRaiseOnBlock", 2, 0, BIdebugSetFlag<ThreadFlag::RaiseOnBlock>},
      {"getRaiseOnBlock", 1, 1, BIthreadHasFlag<ThreadFlag::RaiseOnBlock>},
      {"getId", 1, 1, BIdebugGetId<&ThreadRecord::id>},
      {"setId", 2, 0, BIdebugSetId},
      {"getParentId", 1, 1, BIdebugGetId<&ThreadRecord::parentId>},
      {"breakpointAt", 3, 1, BIdebugBreakpointAt},
      {"breakpoint", 0, 0, BIdebugBreakpoint},
      {"procedureCoord", 1, 1, BIdebugProcedureCoord},
      {"getTaskStack", 3, 1, BIdebugGetTaskStack},
      {"getFrameVariables", 2, 1, BIdebugGetFrameVariables},
      {"getLocation", 1, 1, BIdebugGetLocation},
      {},
  };
  return table;
}
