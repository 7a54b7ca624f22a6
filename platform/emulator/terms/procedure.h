// What can be called: procedures, which are closures over compiled code, and builtins.
#pragma once

#include <span>

#include "terms/arity.h"
#include "terms/const_object.h"

class CodeArea;

using CodeWord = uint32_t;

// What all closures of one definition share. Entries never move and never die.
struct ProcedureEntry {
  static constexpr int UnknownMaxX = -1;

  // Enters the new entry into the procedure table. The name and the file are literals.
  static ProcedureEntry* make(TermWord name, ArityWord arityWord, TermWord file, int line, int column,
                              int maxX);

  TermWord name;
  uint32_t arity;
  ArityWord arityWord;  // Of a method, the shape of its message.
  TermWord file;
  int32_t line;
  int32_t column;
  TermWord info;
  bool sited;
  uint32_t gCount;
  int32_t maxX;        // The highest X register that the code uses.
  Low<CodeWord> code;  // The body; null until the definition has run once.
  CodeArea* codeBlock;
  ProcedureEntry* next;

  // The profiler's counters.
  uint32_t closures;
  uint32_t calls;
  uint32_t samples;
  uint32_t heapBytes;
};

// The newest entry, from which the others are linked.
inline ProcedureEntry* procedureTable;

struct ProcedureConst : SituatedConst {
  static constexpr ConstKind Kind = ConstKind::Procedure;

  // The G registers are left unset.
  static ProcedureConst* make(ProcedureEntry* entry, Board* home) {
    return new (qx_heapAlloc(byteSize(entry))) ProcedureConst{{Kind, home}, entry};
  }
  static size_t byteSize(const ProcedureEntry* entry) {
    return sizeof(ProcedureConst) + size_t{entry->gCount} * sizeof(TermWord);
  }

  TermWord* g() { return reinterpret_cast<TermWord*>(this + 1); }
  std::span<TermWord> gRegisters() { return {g(), entry->gCount}; }

  Low<ProcedureEntry> entry;
};

// The builtins whose common case, on small integers, the engine does itself when they are called as procedure
// values, as plainly compiled code calls every operation. The answer is the builtin's own in every case.
enum class BuiltinShortcut : uint8_t {
  None,
  Add,
  Subtract,
  Increment,
  Decrement,
  Less,
  LessEq,
  Greater,
  GreaterEq
};

// Builtins lie outside the heap and live as long as the process.
struct BuiltinConst : ConstObject {
  static constexpr ConstKind Kind = ConstKind::Builtin;

  static BuiltinConst* make(const char* name, int inArity, int outArity, BuiltinFunction function,
                            bool sited);

  int arity() const { return inArity + outArity; }

  TermWord name;
  int16_t inArity;
  int16_t outArity;
  bool sited;  // Bound to this site: it cannot be pickled.
  BuiltinShortcut shortcut;
  BuiltinFunction function;
  BuiltinConst* next;
};

// The newest builtin with this function, or null.
BuiltinConst* qx_builtinOfFunction(BuiltinFunction function);

inline bool qx_isProcedure(TermWord word) {
  return qx_isConst(word, ConstKind::Procedure) || qx_isConst(word, ConstKind::Builtin);
}

// How many arguments a procedure, a builtin or an object takes; -1 for any other constant.
int qx_procArity(const ConstObject* constant);
