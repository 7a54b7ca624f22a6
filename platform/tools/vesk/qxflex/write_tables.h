// Writes the automaton as C arrays.
#pragma once

#include "qxflex/code_writer.h"
#include "qxflex/scanner.h"

namespace qxflex {

// The full table of transitions, which goes out as soon as the automaton is made, after the prologue.
void writeFullTable(const Scanner& scanner, CodeWriter& out);
// The tables at the head of the skeleton's data section.
void writeTables(const Scanner& scanner, CodeWriter& out);
// A full table's transitions on NUL, where its rows leave NUL's column out.
void writeNulTransitions(const Scanner& scanner, CodeWriter& out);
// The line of each rule, for the trace of -d.
void writeRuleLines(const Scanner& scanner, CodeWriter& out);

}  // namespace qxflex
