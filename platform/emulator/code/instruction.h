// Reading an instruction in place. Operands are numbered from 1, like their words.
#pragma once

#include "common/instructions.h"
#include "terms/procedure.h"

inline Opcode opcodeAt(const CodeWord* pc) { return opcodeOfWord(*pc); }
inline const InstructionInfo& infoAt(const CodeWord* pc) { return instructionInfo(opcodeAt(pc)); }

constexpr bool isBetween(Opcode opcode, Opcode first, Opcode last) {
  return opcode >= first && opcode <= last;
}
constexpr bool isDefinition(Opcode opcode) {
  return isBetween(opcode, Opcode::definition, Opcode::definitionCopy);
}

inline constexpr uint32_t DefinitionSize = instructionSize(Opcode::definition);

inline CodeWord* nextInstruction(CodeWord* pc) { return pc + infoAt(pc).size; }
inline CodeWord* labelOperand(CodeWord* pc, int operand) { return pc + static_cast<int32_t>(pc[operand]); }
inline uint32_t registerOperand(const CodeWord* pc, int operand) { return pc[operand] / RegisterScale; }
inline ArityWord arityOperand(const CodeWord* pc, int operand) { return ArityWord::fromWord(pc[operand]); }

template <class T>
T* pointerOperand(const CodeWord* pc, int operand) {
  return fromWord<T>(pc[operand]);
}

// The operand that tells a call's arity and whether it is a tail call.
struct CallShape {
  static CallShape fromWord(CodeWord word) { return {word >> 1, (word & 1) != 0}; }
  CodeWord word() const { return arity << 1 | (tail ? 1 : 0); }

  uint32_t arity;
  bool tail;
};
