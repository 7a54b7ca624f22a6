// All that is known about the scanner being generated: the result of each phase, in their order. A run
// that fails early leaves the later ones empty.
#pragma once

#include "qxflex/compressed_tables.h"
#include "qxflex/fast_table.h"
#include "qxflex/rule_order.h"

namespace qxflex {

struct Scanner {
  Options options;
  RuleFile file;
  Alphabet alphabet;
  Dfa dfa;
  std::vector<int> backingUpStates;
  Acceptance acceptance;
  CompressedTables compressed;  // Unless the tables are full or fast.
  FastTable fast;               // Only when they are fast.

  int endOfBufferAction() const { return file.ruleCount() + 1; }

  // A scanner that keeps all matches finds the shorter ones without going over the text again.
  bool backsUp() const { return !backingUpStates.empty() && !file.keepsAllMatches(); }

  // The transitions on NUL then get an array of their own, so that rows are a power of two long.
  bool hasNulTable() const { return options.fullTables && !options.equivalenceClasses; }
};

}  // namespace qxflex
