#include "qxflex/dfa.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>

namespace qxflex {
namespace {

// Sets are compared in full only when their hashes agree. The hash, and with it the counts of collisions
// in the statistics, is the sum of the state numbers.
int64_t hashOf(const std::vector<int>& states) {
  return std::accumulate(states.begin(), states.end(), int64_t{0});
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
    // A start state holds the start states of the NFA, which no transition leads to. It is never found
    // again, and so gets the number that its start condition calls for.
    for (const StartCondition& condition : file_.conditions) {
      findOrAddState(closure({condition.start}));
      findOrAddState(closure({condition.start, condition.lineStart}));
    }
    dfa_.startStateCount = dfa_.size();
    if (!options_.fastTables) {
      const int before = dfa_.size();
      dfa_.endOfBuffer = findOrAddState({});
      if (dfa_.endOfBuffer <= before) reportFatal("could not create unique end-of-buffer state");
    }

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

  // The states that a closure starts from stay in it. Of those that it reaches through epsilon
  // transitions, it keeps the ones that read a symbol or accept: the others make no difference.
  std::vector<int> closure(const std::vector<int>& from) {
    ++visit_;
    std::vector<int> reached, pending;
    const auto reach = [&](int number, bool kept) {
      if (number == 0 || lastVisit_[number] == visit_) return;
      lastVisit_[number] = visit_;
      const Nfa::State& state = nfa_[number];
      if (kept || state.symbol != Epsilon || state.accepts) reached.push_back(number);
      if (state.symbol == Epsilon) pending.push_back(number);
    };
    for (int number : from) reach(number, true);
    while (!pending.empty()) {
      const int number = pending.back();
      pending.pop_back();
      for (int next : nfa_[number].next) reach(next, false);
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
  std::unordered_map<int64_t, std::vector<int>> statesByHash_;
  std::vector<uint64_t> lastVisit_;  // By NFA state: the closure that last reached it.
  uint64_t visit_ = 0;
};

}  // namespace

Dfa buildDfa(const RuleFile& file, const Alphabet& alphabet, const Options& options,
             Diagnostics& diagnostics) {
  return DfaBuilder(file, alphabet, options, diagnostics).build();
}

}  // namespace qxflex
