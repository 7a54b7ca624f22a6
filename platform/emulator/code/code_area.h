// Blocks of code. The words never move. Each block lists those of its words that the collector must see, so
// whatever stores a term, an inline cache or a call cache into code does it through the block.
#pragma once

#include <cstdint>
#include <vector>

#include "code/instruction.h"

struct CallCache;

class CodeArea {
 public:
  enum class RefKind : uint32_t { Term, InlineCache, CallCache, Arity };
  struct Reference {
    Low<CodeWord> at;
    RefKind kind;
  };

  struct DefinitionOperands {
    uint32_t destination;
    uint32_t size;
    TermWord file;
    int line;
    int column;
    TermWord name;
  };

  // A block of `size` words and one more, all of them endOfFile. It lives until a collection finds it unused.
  static CodeArea* make(size_t size);

  CodeWord* begin() const { return words_; }
  CodeWord* end() const { return words_ + size_; }  // The final endOfFile.
  int64_t creationTime() const { return creationTime_; }

  // Each stores at `at` and answers the next address.
  CodeWord* addTermRef(TermWord term, CodeWord* at);
  CodeWord* addRefCell(CodeWord* at);
  CodeWord* addProcRef(CallCache* cache, CodeWord* at);
  CodeWord* addArityRef(ArityWord arity, CodeWord* at);

  const std::vector<Reference>& references() const { return references_; }

  // A code word holds the opcode itself, so the maps between opcodes and words are trivial.
  static constexpr CodeWord opcodeHandler(Opcode opcode) { return static_cast<CodeWord>(opcode); }
  static constexpr Opcode adressToOpcode(CodeWord word) { return opcodeOfWord(word); }

  // The instructions that open and close the procedure whose body holds `pc`, or null.
  static CodeWord* definitionOf(CodeWord* pc);
  static CodeWord* endDefinitionOf(CodeWord* pc);
  static DefinitionOperands readDefinitionOperands(const CodeWord* definition);

  // For the assembler: the next word to write, and the instruction that is being written.
  CodeWord* cursor;
  CodeWord* currentInstruction;

  bool marked = false;  // Reached in this collection.

 private:
  explicit CodeArea(size_t size);
  friend void codeBlockFree(CodeArea* area);

  std::vector<Reference>::iterator findReference(const CodeWord* at);
  void enter(CodeWord* at, RefKind kind);

  CodeWord* words_;
  size_t size_;
  int64_t creationTime_;
  std::vector<Reference> references_;  // By ascending address.
};

// Also forgets the block's breakpoint positions and whatever was cached about its code.
void codeBlockFree(CodeArea* area);

// Null for an address in no block.
CodeArea* blockOfAddress(const CodeWord* pc);
std::vector<CodeArea*> allCodeAreas();

// The bytes of all blocks ever made.
size_t qx_codeAreaMemory();

// The next instruction of the same procedure, passing over nested definitions; null after its last.
CodeWord* nextInProcedure(CodeWord* pc);

CodeArea* qx_procEntryCodeBlock(ProcedureEntry* entry);

// Takes the position from the definition in front of the entry's code.
void qx_procEntrySetPosition(ProcedureEntry* entry);

// One word for each task instruction. It belongs to no block, so no collection frees it.
inline CodeWord* taskMarkers;
void initTaskMarkers();

// The code address of a task-stack frame that does bookkeeping when it is popped.
inline CodeWord* taskMarker(Opcode task) {
  return taskMarkers + (CodeArea::opcodeHandler(task) - CodeArea::opcodeHandler(Opcode::taskXCont));
}
