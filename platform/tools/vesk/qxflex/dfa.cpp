#include "qxflex/dfa.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace qxflex {
namespace {

uint32_t hashOf(const std::vector<int>& states) {
  constexpr uint32_t Multiplier = 16777619;
  uint32_t hash = 0;
  for (int state : states) hash = (hash ^ state) * Multiplier;
  return hash;
}

class DfaBuilder {
 public:
  DfaBuilder(const RuleFile& file, const Alphabet& alphabet, const Options& options, Diagnostics& diagnostics)
      : file_(file),
        nfa_(file.nfa),
        options_(options),
        diagnostics_(diagnostics),
        classesRead_(nfa_.size() + 1),
        moves_(alphabet.classCount() + 1),
        lastVisit_(nfa_.size() + 1) {
    for (int state = 1; state <= nfa_.size(); ++state) {
      const int symbol = nfa_[state].symbol;
      const auto [entry, isNew] = classesOfSymbol_.try_emplace(symbol);
      if (isNew && symbol != Epsilon) entry->second = alphabet.classesOf(nfa_.charactersOf(symbol));
      classesRead_[state] = &entry->second;
    }
  }

  Dfa build() && {
    // No transition leads back to a start state, so they need not be found again.
    for (const StartCondition& condition : file_.conditions) {
      addState(closure({condition.start}));
      addState(closure({condition.start, condition.lineStart}));
    }
    dfa_.startStateCount = dfa_.size();
    if (!options_.fastTables) dfa_.endOfBuffer = addState({});

    for (int state = 1; state <= dfa_.size(); ++state) {
      Row next = transitionsOf(state);
      dfa_.states[state].next = std::move(next);
    }
    return std::move(dfa_);
  }

 private:
  Row transitionsOf(int state) {
    for (std::vector<int>& move : moves_) move.clear();
    for (int nfaState : dfa_[state].nfaStates)
      for (int column : *classesRead_[nfaState]) moves_[column].push_back(nfa_[nfaState].next[0]);

    // Classes that move to the same NFA states share one closure.
    Row next(moves_.size());
    std::map<std::vector<int>, int> targets;
    for (size_t column = 1; column < moves_.size(); ++column) {
      if (moves_[column].empty()) continue;
      const auto [target, isNew] = targets.try_emplace(moves_[column]);
      if (isNew) target->second = findOrAddState(closure(moves_[column]));
      ++(isNew ? dfa_.counts.uniqueTransitions : dfa_.counts.duplicateTransitions);
      next[column] = target->second;
    }
    return next;
  }

  std::vector<int> closure(std::vector<int> pending) {
    ++visit_;
    std::vector<int> reached;
    while (!pending.empty()) {
      const int number = pending.back();
      pending.pop_back();
      if (number == 0 || lastVisit_[number] == visit_) continue;
      lastVisit_[number] = visit_;

      const Nfa::State& state = nfa_[number];
      if (state.symbol != Epsilon || state.accepts) reached.push_back(number);
      if (state.symbol == Epsilon)
        pending.insert(pending.end(), std::begin(state.next), std::end(state.next));
    }
    std::ranges::sort(reached);
    return reached;
  }

  int findOrAddState(std::vector<int> nfaStates) {
    std::vector<int>& candidates = statesByHash_[hashOf(nfaStates)];
    for (int candidate : candidates) {
      const std::vector<int>& known = dfa_[candidate].nfaStates;
      if (known == nfaStates) {
        ++dfa_.counts.equalStates;
        return candidate;
      }
      ++(known.size() == nfaStates.size() ? dfa_.counts.hashCollisions : dfa_.counts.savedComparisons);
    }
    return candidates.emplace_back(addState(std::move(nfaStates)));
  }

  int addState(std::vector<int> nfaStates) {
    if (dfa_.size() >= options_.dfaStateLimit) reportFatal("attempt to increase array size failed");
    Dfa::State& state = dfa_.states.emplace_back();
    state.nfaStates = std::move(nfaStates);
    for (int nfaState : state.nfaStates)
      if (nfa_[nfaState].accepts) state.accepts.push_back(nfa_[nfaState].accepts);
    std::ranges::sort(state.accepts);
    checkTrailingContext(state);
    return dfa_.size();
  }

  // The scanner ends a token at the last place where the head matched. That can be wrong when a head
  // may also end after the trailing context has begun.
  void checkTrailingContext(const Dfa::State& state) {
    if (std::ranges::none_of(state.accepts, isTrailingHead)) return;
    const auto inside =
        std::ranges::find_if(state.nfaStates, [&](int nfaState) { return nfa_[nfaState].insideTrail; });
    if (inside != state.nfaStates.end())
      diagnostics_.lineWarning(file_.rule(nfa_[*inside].rule).where, "dangerous trailing context");
  }

  const RuleFile& file_;
  const Nfa& nfa_;
  const Options& options_;
  Diagnostics& diagnostics_;
  Dfa dfa_;

  std::map<int, std::vector<int>> classesOfSymbol_;
  std::vector<const std::vector<int>*> classesRead_;  // By NFA state.
  std::vector<std::vector<int>> moves_;               // By class: where the current state's NFA states go.
  std::unordered_map<uint32_t, std::vector<int>> statesByHash_;
  std::vector<uint64_t> lastVisit_;  // By NFA state: the closure that last reached it.
  uint64_t visit_ = 0;
};

}  // namespace

Dfa buildDfa(const RuleFile& file, const Alphabet& alphabet, const Options& options,
             Diagnostics& diagnostics) {
  return DfaBuilder(file, alphabet, options, diagnostics).build();
}

}  // namespace qxflex
