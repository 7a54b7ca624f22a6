#include "qxflex/fast_table.h"

#include "qxflex/comb.h"

namespace qxflex {

FastTable buildFastTable(const Dfa& dfa, const Acceptance& acceptance, int endOfBufferAction) {
  // In the comb the accepted rule is column 0, and class c is column c + 1. Since every row fills
  // column 0, no two have the same base, and so the class alone is enough to verify an entry.
  const int width = static_cast<int>(dfa[1].next.size());
  const int endOfBuffer = dfa.size() + 1;
  Comb comb(width);
  FastTable table;
  table.rowOf.resize(endOfBuffer + 1);
  for (int state = 1; state <= dfa.size(); ++state) {
    std::vector<Comb::Entry> entries{{0, acceptance.stateRule(state)}, {1, endOfBuffer}};
    for (int column = 1; column < width; ++column)
      if (const int target = dfa[state].next[column]) entries.push_back({column + 1, target});
    table.rowOf[state] = comb.place(state, entries) + 1;
  }
  const Comb::Entry accept{0, endOfBufferAction};
  table.rowOf[endOfBuffer] = comb.append(endOfBuffer, {&accept, 1}) + 1;

  // The padding lets even the last row be indexed by any class.
  table.transitions.resize(comb.slots().size() + width);
  for (int position = 0; position < std::ssize(comb.slots()); ++position) {
    const auto [owner, value] = comb.slots()[position];
    if (owner == 0) continue;
    const int column = position - table.rowOf[owner];
    table.transitions[position] = {column, column < 0 ? value : table.rowOf[value] - table.rowOf[owner]};
  }
  return table;
}

}  // namespace qxflex
