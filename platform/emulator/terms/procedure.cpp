/*
 * Creates procedure entries and builtins, and answers how many arguments a constant takes. Both
 * make functions push onto the front of a linked list, so a walk meets the newest first.
 */
#include "terms/procedure.h"

#include "memory/low_allocator.h"
#include "terms/atoms.h"

namespace {

BuiltinConst* allBuiltins;

}  // namespace

ProcedureEntry* ProcedureEntry::make(TermWord name, ArityWord arityWord, TermWord file, int line, int column,
                                     int maxX) {
  auto* entry = lowNew<ProcedureEntry>();
  entry->name = name;
  entry->arity = arityWord.width();
  entry->arityWord = arityWord;
  entry->file = file;
  entry->line = line;
  entry->column = column;
  entry->info = atoms::nil;
  entry->maxX = maxX;
  entry->next = std::exchange(procedureTable, entry);
  return entry;
}

BuiltinConst* BuiltinConst::make(const char* name, int inArity, int outArity, BuiltinFunction function,
                                 bool sited) {
  // The arguments follow the member order of BuiltinConst, base first. The last is the old head of
  // the list, read before the new one replaces it.
  allBuiltins = lowNew<BuiltinConst>(ConstObject(Kind), qx_atomFromString(name),
                                     static_cast<int16_t>(inArity), static_cast<int16_t>(outArity), sited,
                                     BuiltinShortcut::None, function, allBuiltins);
  return allBuiltins;
}

BuiltinConst* qx_builtinOfFunction(BuiltinFunction function) {
  // A linear search, which runs off the end to null when no builtin matches.
  BuiltinConst* builtin = allBuiltins;
  while (builtin && builtin->function != function) builtin = builtin->next;
  return builtin;
}

// A builtin's outputs count as arguments too: two inputs and one output give 3. An object takes
// one, the message.
int qx_procArity(const ConstObject* constant) {
  switch (constant->kind()) {
    case ConstKind::Builtin: return static_cast<const BuiltinConst*>(constant)->arity();
    case ConstKind::Procedure:
      return static_cast<int>(static_cast<const ProcedureConst*>(constant)->entry->arity);
    case ConstKind::Object: return 1;
    default: return -1;
  }
}
