// The parser of the source language, which the compiler uses through the module Parser.
//
// A parse answers Tree#Log. The tree is the list of the top-level items (see parse_tree_labels.def), or the
// atom parseError. The log lists, newest first:
//   logInsert(Path), logInsert(Path Position)   the outermost file, and each file that was inserted
//   error(coord: kind: msg:), warn(coord: kind: msg:)
// Only the first syntax error is reported; other faults do not stop the parse.
#pragma once

#include <string>

#include "terms/entities.h"

struct ParseOptions {
  DictionaryConst* defines;  // The parse adds the names that it defines, with the value true.
  bool vesk = false;
  bool allowDeprecated = true;
};

TermWord parseText(std::string text, const ParseOptions& options);

// Answers fileNotFound#nil when the search for the name finds no file that can be read.
TermWord parseFile(const std::string& name, const ParseOptions& options);
