// Decides which rule wins where several match the same text. Normally the one written first does. With
// subset-sort the more specific one does: a rule precedes another when it accepts in only some of the
// DFA states that the other accepts in.
#pragma once

#include <vector>

#include "qxflex/dfa.h"

namespace qxflex {

struct Acceptance {
  // By DFA state: its accepting entries in the order in which the scanner tries them, heads of trailing
  // context last. Unless the scanner keeps all matches, there is at most one.
  std::vector<std::vector<int>> stateAcceptList;

  int stateRule(int state) const { return stateAcceptList[state].empty() ? 0 : stateAcceptList[state][0]; }
};

// Also warns of rules that conflict or can never win.
Acceptance analyseRuleOrder(const RuleFile& file, const Dfa& dfa, const Options& options,
                            Diagnostics& diagnostics);

// The states in which the scanner may have gone too far. With subset-sort this errs on the safe side.
std::vector<int> findBackingUpStates(const RuleFile& file, const Dfa& dfa, const Options& options);

}  // namespace qxflex
