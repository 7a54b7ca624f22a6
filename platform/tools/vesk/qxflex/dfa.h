// The deterministic automaton, made from the NFA by the subset construction.
//
// States are numbered from 1 in the order in which they are found, and 0 stands for no transition.
// Start condition c begins in state 2c + 1, or at the beginning of a line in state 2c + 2.
#pragma once

#include <vector>

#include "qxflex/alphabet.h"
#include "qxflex/rule_file.h"

namespace qxflex {

// The targets of a state by equivalence class. Index 0 is not used.
using Row = std::vector<int>;

struct Dfa {
  struct State {
    std::vector<int> nfaStates;  // In ascending order: see the closure in dfa.cpp.
    std::vector<int> accepts;    // The accepting entries of those, in ascending order: heads come last.
    Row next;
  };

  // What the statistics report of the construction.
  struct Counts {
    int uniqueTransitions = 0;
    int duplicateTransitions = 0;
    int hashCollisions = 0;
    int savedComparisons = 0;
    int equalStates = 0;
  };

  std::vector<State> states{1};
  int startStateCount = 0;

  // Where every state goes on the NUL that ends a buffer. It has no transitions of its own. Fast tables
  // add theirs later, and leave this 0.
  int endOfBuffer = 0;

  Counts counts;

  int size() const { return static_cast<int>(states.size()) - 1; }
  const State& operator[](int state) const { return states[state]; }
};

Dfa buildDfa(const RuleFile& file, const Alphabet& alphabet, const Options& options,
             Diagnostics& diagnostics);

}  // namespace qxflex
