// Writes the automaton as C arrays.
#pragma once

#include "qxflex/code_writer.h"
#include "qxflex/scanner.h"

namespace qxflex {

void writeTables(const Scanner& scanner, CodeWriter& out);

}  // namespace qxflex
