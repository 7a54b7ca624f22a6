// Code as text, for diagnostics.
#pragma once

#include <cstdio>

#include "terms/procedure.h"

// Prints `count` instructions. With a count below 1 it prints up to the end of the procedure, or up to
// `last`.
void printCode(CodeWord* pc, int count, std::FILE* file, const CodeWord* last = nullptr);
inline void printCodeToStderr(CodeWord* pc, int count) { printCode(pc, count, stderr); }

// One line that says where `pc` is. Answers the definition of its procedure, or null.
CodeWord* printProcedurePosition(CodeWord* pc, std::FILE* file);

// That line, then the procedure up to `pc`, on the standard error.
void printProcedureCode(CodeWord* pc, int count);

// Of the operand of a callBI.
const char* qx_builtinPrintName(const CodeWord* operand);
