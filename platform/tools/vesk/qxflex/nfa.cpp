/*
 * Builds the automaton as fragments in one table of states that only grows, linked by state
 * number. An operator links its operands in place and returns a fragment that keeps the oldest
 * state of the first, so a part stays one unbroken run of numbers. repeat and markTrail depend on
 * that run, since they find a part from its oldest state and the current size. Only repeat copies
 * anything, through duplicate. The symbols of character classes come from the same object and are
 * negative, which keeps them apart from characters.
 */
#include "qxflex/nfa.h"

#include "qxflex/text.h"

namespace qxflex {

// The key is the text as written, so `members` and `listed` are ignored when the text is already
// known.
int Nfa::classSymbol(std::string_view text, const CharacterSet& members, int listed) {
  const auto [entry, isNew] = classesByText_.try_emplace(std::string(text));
  if (isNew) {
    entry->second = newClass(members, listed);
  } else {
    ++reusedClasses_;
  }
  return entry->second;
}

int Nfa::anyButNewline(const CharacterSet& members) {
  if (!anyButNewline_) anyButNewline_ = newClass(members, 1);
  return anyButNewline_;
}

int Nfa::newClass(const CharacterSet& members, int listed) {
  classes_.push_back(members);
  classStorage_ += listed;
  // Taken after the push, so the first class is -1 and 0 is never a class; anyButNewline_ can
  // therefore use 0 for "not built yet".
  return -static_cast<int>(classes_.size());
}

// Must not be asked about Epsilon, which lies outside the set and would make set() throw.
CharacterSet Nfa::charactersOf(int symbol) const {
  if (symbol < 0) return classes_[-symbol - 1];
  CharacterSet characters;
  characters.set(symbol);
  if (caseless_ && symbol >= 'a' && symbol <= 'z') characters.set(symbol - 'a' + 'A');
  return characters;
}

Fragment Nfa::single(int symbol) {
  const int state = addState(symbol);
  return {state, state, state, symbol == Epsilon ? 0 : 1};
}

Fragment Nfa::concatenate(const Fragment& first, const Fragment& second) {
  addTransition(first.exit, second.entry);
  Fragment both{first.entry, second.exit, first.oldest, std::nullopt};
  // An unknown length on either side leaves the sum unknown; lengths 2 and 3 give 5.
  if (first.length && second.length) both.length = *first.length + *second.length;
  return both;
}

Fragment Nfa::alternate(const Fragment& first, const Fragment& second) {
  // The meeting state is settled before the branch is added. If it is one of the two exits, that
  // exit needs no transition, and adding one would make the state lead to itself.
  const int end = join(first.exit, second.exit);
  if (end != first.exit) addTransition(first.exit, end);
  if (end != second.exit) addTransition(second.exit, end);
  Fragment either{branch(first.entry, second.entry), end, first.oldest, std::nullopt};
  if (first.length == second.length) either.length = first.length;
  return either;
}

Fragment Nfa::optional(const Fragment& body) {
  const int end = join(body.exit);
  if (end != body.exit) addTransition(body.exit, end);
  // The length is dropped because the part may also match nothing.
  return {branch(body.entry, end), end, body.oldest, std::nullopt};
}

Fragment Nfa::positiveClosure(const Fragment& body) {
  // The loop state uses one successor to go back and keeps the other free for whatever follows.
  const int loop = addState(Epsilon);
  addTransition(body.exit, loop);
  addTransition(loop, body.entry);
  return {body.entry, loop, body.oldest, std::nullopt};
}

Fragment Nfa::closure(const Fragment& body) {
  Fragment loop = positiveClosure(body);
  // Entering at the loop state allows leaving before the body has matched even once.
  loop.entry = loop.exit;
  return loop;
}

Fragment Nfa::repeat(const Fragment& body, int minimum, std::optional<int> maximum) {
  // All copies are taken before the body is linked to anything.
  const int bodySize = size() - body.oldest + 1;
  std::vector<Fragment> copies{body};
  while (std::ssize(copies) < maximum.value_or(minimum)) copies.push_back(duplicate(body, bodySize));
  // The last copy takes the unbounded part: {2,} becomes xx+, and {0,} becomes x* on the body
  // itself.
  if (!maximum) copies.back() = minimum == 0 ? closure(copies.back()) : positiveClosure(copies.back());

  // Optional copies nest, as in x(x(x)?)?, so that only one of them is under way at a time.
  std::optional<Fragment> tail;
  // Built from the back. For {2,4}, copies 3 and 2 are wrapped as they join the tail, then 1 and 0
  // are put in front, giving xx(x(x)?)?.
  for (int index = static_cast<int>(copies.size()) - 1; index >= 0; --index) {
    tail = tail ? concatenate(copies[index], *tail) : copies[index];
    if (maximum && index >= minimum) tail = optional(*tail);
  }
  return *tail;
}

Fragment Nfa::accept(const Fragment& body, int entry) {
  const Fragment end = empty();
  states_[end.entry].accepts = entry;
  return concatenate(body, end);
}

int Nfa::branch(int first, int second) {
  const int state = addState(Epsilon);
  addTransition(state, first);
  addTransition(state, second);
  return state;
}

void Nfa::markTrail(const Fragment& trail) {
  // Marks the whole run first; the loop below then clears the states that can be reached before
  // anything is consumed.
  for (int state = trail.oldest; state <= size(); ++state) states_[state].insideTrail = true;

  for (std::vector<int> beginning{trail.entry}; !beginning.empty();) {
    State& state = states_[beginning.back()];
    beginning.pop_back();
    // Only a state that is still marked is expanded, so cycles end. The unused successor 0 is
    // harmless, as state 0 is never marked.
    if (state.insideTrail && state.symbol == Epsilon)
      beginning.insert(beginning.end(), std::begin(state.next), std::end(state.next));
    state.insideTrail = false;
  }
}

int Nfa::addState(int symbol) {
  const int state = size() + 1;
  // Rounds up to the next step: state 999 needs 1000, state 1000 needs 2000. State 31000 would
  // need 32000, which is over the limit.
  const int capacity = (state / CapacityStep + 1) * CapacityStep;
  if (capacity > CapacityLimit)
    reportError(format("input rules are too complicated (>= %d NFA states)", capacity));
  states_.push_back({.symbol = symbol, .rule = rule_});
  return state;
}

int Nfa::join(int first, int second) {
  // Such a state is where its part has matched, and so may be entered from the end of another.
  const auto canJoin = [&](int exit) {
    const State& state = states_[exit];
    return exit && state.symbol == Epsilon && !state.next[0] && !state.accepts;
  };
  if (canJoin(first)) return first;
  if (canJoin(second)) return second;
  return addState(Epsilon);
}

void Nfa::addTransition(int from, int to) {
  State& state = states_[from];
  const bool second = state.next[0] != 0;
  if (second && (state.symbol != Epsilon || state.next[1] != 0))
    reportFatal("found too many transitions in mkxtion()");
  // The flag serves as index: the first transition goes to slot 0, the second to slot 1.
  state.next[second] = to;
}

// Copies keep the order of the originals, so one shift fits every link. This requires that no
// state of the original leads outside it yet. Accepting numbers and trail marks are not copied.
Fragment Nfa::duplicate(const Fragment& original, int stateCount) {
  const int shift = size() + 1 - original.oldest;
  for (int state = original.oldest; state < original.oldest + stateCount; ++state) {
    const int copy = addState(states_[state].symbol);
    for (int next : states_[state].next)
      if (next) addTransition(copy, next + shift);
  }
  return {original.entry + shift, original.exit + shift, original.oldest + shift, original.length};
}

}  // namespace qxflex
