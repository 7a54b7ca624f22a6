// The operands of instructions as the compiler writes them down. Each function checks one argument of a
// builtin in the manner of builtins/args.h, and none of them makes anything that would outlast a failure.
#pragma once

#include <vector>

#include "builtins/args.h"
#include "code/code_area.h"
#include "code/match_table.h"
#include "code/side_records.h"

// error(assembler(Label Argument) debug:unit)
BuiltinStatus raiseAssemblerError(const char* label, TermWord argument);

// Code blocks, match tables and predicate references travel as foreign pointers that know their kind.
TermWord foreignPointerTo(CodeArea* block);
TermWord foreignPointerTo(MatchTable* table);
TermWord foreignPointerTo(CallCache* predicateRef);
Expected<CodeArea*> codeBlockArgument(const Args& args, int index);
Expected<MatchTable*> matchTableArgument(const Args& args, int index);
Expected<CallCache*> predicateRefArgument(const Args& args, int index);

// The name of an instruction.
Expected<Opcode> instructionArgument(const Args& args, int index);

// The index of a word of the block, answered as its distance from the instruction being assembled.
Expected<int32_t> labelArgument(const Args& args, int index, const CodeArea* block);

// The width of a tuple, or a list of features in any order.
Expected<ArityWord> recordArityArgument(const Args& args, int index);

// unit, or Label(File Line Column) with a literal File.
struct Coordinates {
  TermWord file = atoms::empty;
  int line = 0;
  int column = -1;
};
Expected<Coordinates> coordinatesArgument(const Args& args, int index);

// A list of x(N), y(N) and g(N).
Expected<std::vector<GRegisterList::Entry>> registerListArgument(const Args& args, int index);

// Inputs#Outputs, two lists of x(N).
struct RegisterLocation {
  std::vector<int> inputs;
  std::vector<int> outputs;
};
Expected<RegisterLocation> locationArgument(const Args& args, int index);
