// Reads and checks the code of one procedure. A term in the code may be another procedure, so the reader
// works one operand at a time and leaves the parts of terms to the TermReader's stack.
#pragma once

#include <vector>

#include "code/instruction.h"

class CodeArea;
class TermReader;
struct CallCache;

class CodeReader {
 public:
  // Build gives the entry its code. Skip reads the code of a procedure that is known already, for the nodes
  // that it defines, and allocates neither code nor side records.
  enum class Mode { Build, Skip };

  CodeReader(TermReader& in, ProcedureEntry* entry, Mode mode) : in_(in), entry_(entry), mode_(mode) {}
  ~CodeReader();
  CodeReader(const CodeReader&) = delete;
  CodeReader& operator=(const CodeReader&) = delete;

  // Takes one step. False, with no term begun, when the block has ended.
  bool advance();

  // Publishes the code, once the whole input has proved sound. Without this it is freed with the reader.
  void commit();

 private:
  void beginBlock();
  bool beginInstruction();
  void endBlock();
  void store(OperandKind kind, CodeWord word);

  // In skip mode those that make a side record answer 0.
  CodeWord readOperand(OperandKind kind);
  uint32_t readBelow(uint32_t limit);
  CodeWord readLabel();
  ArityWord readArity();
  ArityWord readMessageArity();
  CodeWord readProcEntry();
  CallCache* readPredicateRef();
  CallCache* knownPredicateRef() const;
  CodeWord readGRegRefs();
  CodeWord readCallInfo();
  CodeWord readMethodInfo();
  CodeWord readMatchTable();
  CodeWord readBuiltinOperand();
  CodeWord readRegisterLocation();

  TermReader& in_;
  ProcedureEntry* entry_;
  Mode mode_;

  CodeArea* area_ = nullptr;         // Only when building.
  const CodeWord* known_ = nullptr;  // When skipping, the known code, for as long as it keeps in step.
  uint32_t size_ = 0;                // In words, as are all positions here. 0 until it is read.
  uint32_t position_ = 0;            // Of the current instruction.
  Opcode opcode_ = Opcode::endOfFile;
  uint32_t operand_ = 0;  // How many of its operands are read.
  const BuiltinConst* builtin_ = nullptr;

  std::vector<bool> isInstruction_;
  std::vector<uint32_t> targets_;
};
