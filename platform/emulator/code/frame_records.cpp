#include "code/frame_records.h"

#include <climits>

#include "code/breakpoints.h"
#include "code/code_area.h"
#include "terms/list.h"
#include "terms/record.h"
#include "terms/term_vector.h"

namespace {

int numberOf(TermWord operand) {
  operand = qx_deref(operand);
  return qx_isInt(operand) ? static_cast<int>(qx_clampInt(operand, -INT_MAX, INT_MAX)) : 0;
}

// Reads one run of name instructions, which name the registers in order.
TermWord namedRegisters(CodeWord*& pc, Opcode naming, std::span<TermWord> registers) {
  ListBuilder pairs;
  for (size_t index = 0; pc && opcodeAt(pc) == naming; pc = nextInstruction(pc), ++index) {
    if (index < registers.size() && registers[index] && pc[1] != atoms::empty) {
      pairs.add(qx_makeHashPair(pc[1], qx_fieldTerm(&registers[index])));
    }
  }
  return pairs.finish();
}

}  // namespace

CodePosition positionOfDebugInstruction(const CodeWord* pc) {
  return {pc[DebugFile], numberOf(pc[DebugLine]), numberOf(pc[DebugColumn]), pc[DebugKind]};
}

std::optional<CodePosition> qx_codePosition(CodeWord* pc) {
  if (!CodeArea::endDefinitionOf(pc)) return std::nullopt;
  for (; pc; pc = nextInProcedure(pc)) {
    if (isBetween(opcodeAt(pc), Opcode::debugEntry, Opcode::debugExit)) return positionOfDebugInstruction(pc);
  }
  return std::nullopt;
}

CodePosition positionInProcedure(CodeWord* pc, const CodeWord* definition) {
  const auto operands = CodeArea::readDefinitionOperands(definition);
  return qx_codePosition(pc).value_or(
      CodePosition{operands.file, operands.line, operands.column, atoms::empty});
}

TermWord codeTimeStamp(const CodeWord* pc) {
  const CodeArea* area = blockOfAddress(pc);
  return qx_intFromLong(area ? area->creationTime() : 0);
}

TermWord qx_procFrameRecord(CodeWord* pc, const CodeWord* definition, int frameId, TermWord* y,
                            ProcedureConst* g) {
  const CodePosition position = positionInProcedure(pc, definition);
  const Field contents = frameId == NoFrameId ? Field{qx_atomFromString("vars"), qx_frameVarList(pc, y, g)}
                                              : Field{qx_atomFromString("frameID"), qx_intFromLong(frameId)};
  return qx_makeRecord(qx_atomFromString("entry"),
                       {{qx_atomFromString("PC"), qx_intFromLong(toWord(pc))},
                        {atoms::column, qx_intFromLong(position.column)},
                        {qx_atomFromString("data"), g ? g->term() : names::unit},
                        {atoms::file, position.file},
                        {qx_atomFromString("kind"), qx_atomFromString("call")},
                        {atoms::line, qx_intFromLong(std::abs(long{position.line}))},
                        {qx_atomFromString("origin"), qx_atomFromString("procedureFrame")},
                        {qx_atomFromString("time"), codeTimeStamp(pc)},
                        contents});
}

TermWord qx_frameVarList(CodeWord* pc, TermWord* y, ProcedureConst* g) {
  CodeWord* end = CodeArea::endDefinitionOf(pc);
  CodeWord* naming = end ? nextInstruction(end) : nullptr;
  const TermWord locals = namedRegisters(naming, Opcode::localVarname, qx_vectorElements(y));
  const TermWord globals =
      namedRegisters(naming, Opcode::globalVarname, g ? g->gRegisters() : std::span<TermWord>());
  return qx_makeRecord(qx_atomFromString("v"),
                       {{qx_atomFromString("Y"), locals}, {qx_atomFromString("G"), globals}});
}
