// Writes the code of one procedure, from its definition instruction to the end of its body. A term in the
// code may be another procedure, so the writer stops at each one and hands it back to the marshaler.
#pragma once

#include "code/instruction.h"

class Marshaler;

class CodeWriter {
 public:
  // False for code that could not be read back: it has no definition in front, as the compiler's top-level
  // code has not, or is unfinished, or calls a procedure whose definition has not run.
  static bool canWrite(ProcedureEntry* entry);

  explicit CodeWriter(const ProcedureEntry* entry) : definition_(entry->code - DefinitionSize) {}

  // Writes up to the next term and answers it, or writes the rest and answers 0.
  TermWord advance(Marshaler& out);

 private:
  const CodeWord* definition_;
  const CodeWord* instruction_ = nullptr;  // Null until the size of the block is written.
  uint32_t word_ = 0;  // How many of its operands are written; the opcode goes with the first.
};
