/*
 * Works out which rules each DFA state accepts, best first, as one list per state number. Without
 * subset sort the lists come straight from the Dfa. With it, SubsetSort prefers a rule whose
 * states are all among those of another. A state keeps one rule at most, unless the scanner keeps
 * all matches. Written rules that end up in no list are then warned of. The search for backing-up
 * states reads the Dfa itself and not these lists.
 */
#include "qxflex/rule_order.h"

#include <algorithm>
#include <iterator>

#include "qxflex/text.h"

namespace qxflex {
namespace {

using AcceptLists = std::vector<std::vector<int>>;

AcceptLists orderAsWritten(const RuleFile& file, const Dfa& dfa) {
  AcceptLists lists;
  for (const Dfa::State& state : dfa.states) {
    std::vector<int>& list = lists.emplace_back(state.accepts);
    // The front entry is the one that stays, so {2, 5} becomes {2}.
    if (!file.keepsAllMatches() && !list.empty()) list.resize(1);
  }
  return lists;
}

// Both lists must be in ascending order, as set_difference requires. {1, 4, 6} without {4, 5}
// leaves {1, 6}.
void removeStates(const std::vector<int>& unwanted, std::vector<int>& states) {
  std::vector<int> kept;
  std::ranges::set_difference(states, unwanted, std::back_inserter(kept));
  states = std::move(kept);
}

std::string listNumbers(const std::vector<int>& numbers) {
  std::string text;
  for (int number : numbers) text += format("%d ", number);
  return text + '\n';
}

// Ranks rules by the sets of states that accept them, so that a keyword can win over a general
// name written above it. The constructor turns the accept lists around, from rules by state to
// states by rule, and run() works on the result.
class SubsetSort {
 public:
  SubsetSort(const RuleFile& file, const Dfa& dfa, const Options& options, Diagnostics& diagnostics)
      : file_(file),
        dfa_(dfa),
        options_(options),
        diagnostics_(diagnostics),
        ruleAcceptingStates_(file.ruleCount() + 1) {
    // Going up through the states leaves each list sorted, which includes and set_difference rely
    // on.
    for (int state = 1; state <= dfa.size(); ++state)
      for (int entry : dfa[state].accepts)
        if (!isTrailingHead(entry)) ruleAcceptingStates_[entry].push_back(state);
  }

  AcceptLists run() const {
    if (options_.trace) {
      diagnostics_.write("\nSets of accepting states for subset sort:\n");
      for (int rule = 1; rule < file_.defaultRule(); ++rule)
        diagnostics_.write(format("\trule # %d:\t", rule) + listNumbers(ruleAcceptingStates_[rule]));
    }
    return file_.keepsAllMatches() ? sortRulesBySubset() : checkRuleConflicts();
  }

 private:
  // Of two rules with equal sets the earlier precedes. The default rule is for what no other rule
  // wants, however few its states are.
  bool precedes(int a, int b) const {
    // With {3} for rule 4 and {2, 3} for rule 1 the pairs are (1, 4) and (2, 1) and the subset
    // test holds, so rule 4 precedes. The comparison is strict, so no rule precedes itself and no
    // two precede each other.
    const std::vector<int>& statesOfA = ruleAcceptingStates_[a];
    const std::vector<int>& statesOfB = ruleAcceptingStates_[b];
    return a != file_.defaultRule() && std::pair(statesOfA.size(), a) < std::pair(statesOfB.size(), b) &&
           std::ranges::includes(statesOfB, statesOfA);
  }

  // Gives each rule the states that no more specific rule takes. Two rules that are left with the same
  // state conflict, and the earlier keeps it.
  AcceptLists checkRuleConflicts() const {
    AcceptLists owners(dfa_.states.size());
    for (int rule = 1; rule <= file_.ruleCount(); ++rule) {
      std::vector<int> states = ruleAcceptingStates_[rule];
      for (int other = 1; other <= file_.ruleCount(); ++other)
        if (precedes(other, rule)) removeStates(ruleAcceptingStates_[other], states);

      for (int state : states) {
        // With {2, 3} for rule 1 and {3, 4} for rule 2 neither set contains the other. Rule 1 is
        // visited first and owns 3, so rule 2 is reported and gets 4 alone.
        if (owners[state].empty()) {
          owners[state] = {rule};
        } else if (rule != file_.defaultRule()) {
          diagnostics_.lineWarning(file_.rule(rule).where, "rule is in conflict with another rule");
          diagnostics_.lineWarning(file_.rule(owners[state][0]).where, "this is the conflicting rule");
        }
      }
    }
    return owners;
  }

  AcceptLists sortRulesBySubset() const {
    // A rule goes in before the first placed rule that it precedes, or else at the end. The
    // default rule is inserted last and precedes none, so it stays at the end.
    std::vector<int> order;
    for (int rule = 1; rule <= file_.ruleCount(); ++rule)
      order.insert(std::ranges::find_if(order, [&](int placed) { return precedes(rule, placed); }), rule);
    if (options_.trace)
      diagnostics_.write("\nSorted the rules into the following order:\n\t" + listNumbers(order));
    if (!options_.defaultRule) std::erase(order, file_.defaultRule());

    AcceptLists lists(dfa_.states.size());
    for (int rule : order)
      for (int state : ruleAcceptingStates_[rule]) lists[state].push_back(rule);
    // Heads were kept out of the ranking and follow behind the rules of their state.
    for (int state = 1; state <= dfa_.size(); ++state)
      std::ranges::copy_if(dfa_[state].accepts, std::back_inserter(lists[state]), isTrailingHead);
    return lists;
  }

  const RuleFile& file_;
  const Dfa& dfa_;
  const Options& options_;
  Diagnostics& diagnostics_;
  std::vector<std::vector<int>> ruleAcceptingStates_;  // By rule, in ascending order.
};

void warnOfUselessRules(const RuleFile& file, const AcceptLists& lists, const Options& options,
                        Diagnostics& diagnostics) {
  std::vector<bool> ruleUseful(file.ruleCount() + 1);
  for (const std::vector<int>& list : lists)
    for (int entry : list)
      if (!isTrailingHead(entry)) ruleUseful[entry] = true;

  // Where states keep one rule, a rule that loses in all of its states is reported here.
  for (int rule = 1; rule < file.defaultRule(); ++rule)
    if (!ruleUseful[rule]) diagnostics.lineWarning(file.rule(rule).where, "rule cannot be matched");
  if (!options.defaultRule && !file.keepsAllMatches() && ruleUseful[file.defaultRule()])
    diagnostics.lineWarning(file.rule(file.defaultRule()).where,
                            "-s option given but default rule can be matched");
}

}  // namespace

Acceptance analyseRuleOrder(const RuleFile& file, const Dfa& dfa, const Options& options,
                            Diagnostics& diagnostics) {
  AcceptLists lists =
      options.subsetSort ? SubsetSort(file, dfa, options, diagnostics).run() : orderAsWritten(file, dfa);
  warnOfUselessRules(file, lists, options, diagnostics);
  return {std::move(lists)};
}

// The end-of-buffer state accepts nothing, so it counts too: a match that runs into the end of the buffer
// goes there and backs up to what it last accepted. That is why compressed tables always back up.
std::vector<int> findBackingUpStates(const RuleFile& file, const Dfa& dfa, const Options& options) {
  const bool ownersUndecided = options.subsetSort && !file.keepsAllMatches();
  std::vector<int> states;
  // States 1 to startStateCount are passed over.
  for (int state = dfa.startStateCount + 1; state <= dfa.size(); ++state)
    if (ownersUndecided || dfa[state].accepts.empty()) states.push_back(state);
  return states;
}

}  // namespace qxflex
