// The transition table of -CF, in which a state is a pointer to its own row. The entry for class c is
// state[c]; it is valid when it verifies as c, and then holds the distance to the next state. The entry
// before the row holds the rule that the state accepts.
#pragma once

#include <vector>

#include "qxflex/rule_order.h"

namespace qxflex {

struct FastTable {
  struct Transition {
    int verify = -1;
    int next = 0;
  };

  std::vector<Transition> transitions;
  std::vector<int> rowOf;  // By DFA state.
};

FastTable buildFastTable(const Dfa& dfa, const Acceptance& acceptance, int endOfBufferAction);

}  // namespace qxflex
