// Writes the code of one procedure, from its definition instruction to the end of its body. A term in the
// code may be another procedure, so the writer stops at each one and hands it back to the marshaler.
#pragma once

#include "common/instructions.h"
#include "terms/procedure.h"

class Marshaler;

class CodeWriter {
 public:
  // False for a procedure whose code has no definition in front of it, as the compiler's top-level code has
  // not.
  static bool canWrite(const ProcedureConst* procedure);

  explicit CodeWriter(ProcedureConst* procedure) : procedure_(procedure) {}

  // Writes up to the next term and answers it, or writes the rest and answers 0.
  TermWord advance(Marshaler& out);

 private:
  const CodeWord* definition() const;
  uint32_t offset() const;
  Opcode writtenOpcode() const;
  TermWord writeOperand(Marshaler& out, OperandKind kind, CodeWord word) const;
  TermWord writeInlinedCallOperand(Marshaler& out, OperandKind kind) const;

  ProcedureConst* procedure_;
  const CodeWord* instruction_ = nullptr;  // Null until the size of the block is written.
  uint32_t word_ = 0;                      // The next word of that instruction.
};
