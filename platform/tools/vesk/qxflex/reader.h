// Reads a rule file. The first section is read on its own, since its options decide what the patterns
// of the second mean. Syntax errors are reported and reading goes on, so that one run shows them all.
#pragma once

#include "qxflex/cursor.h"
#include "qxflex/options.h"
#include "qxflex/rule_file.h"
#include "qxflex/source.h"

namespace qxflex {

// Gives up on the line or the rule that is being read.
struct SyntaxError {
  std::string message;
};

// What the readers of the sections and of patterns work on together.
struct Reader {
  const Source& source;
  Options& options;
  Diagnostics& diagnostics;
  RuleFile& file;
  Cursor cursor{source.text()};

  Location here() const { return source.locate(cursor.offset()); }
  Code codeSince(size_t start) const { return {source.locate(start), cursor.since(start)}; }
  void syntaxError(std::string_view message) const { diagnostics.syntaxError(here(), message); }

  // At the end of the text: fails the run when a file that should have followed could not be opened.
  void reachEndOfInput() const {
    if (!source.unopenable().empty()) reportError("can't open " + source.unopenable());
  }

  void trace(std::string_view token) const {
    if (options.trace) diagnostics.write(token);
  }

  // At the start of a line: skips it if it is empty, adds it to `code` if it is indented, and likewise
  // adds a whole %{ %} block. Returns false at any other line.
  bool takeCodeLines(std::vector<Code>& code);
};

// Reads section 1 and its closing mark, and settles the options.
void readDefinitions(Reader& reader);

// Reads sections 2 and 3.
void readRules(Reader& reader);

}  // namespace qxflex
