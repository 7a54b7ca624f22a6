// The nondeterministic automaton of all rules, built piece by piece while their patterns are read.
//
// States are numbered from 1, and 0 stands for no state. A state either consumes a symbol and has one
// successor, or consumes nothing and has up to two.
//
// An alternation or an optional part adds a state that branches. Its branches meet again in the state
// that one of them ends in, when that consumes nothing and has no successor yet, and only otherwise in a
// new one.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qxflex/options.h"

namespace qxflex {

using CharacterSet = std::bitset<EightBitSize>;

// A symbol is a character, the negated number of a character class, or Epsilon.
inline constexpr int Epsilon = EightBitSize + 1;

// An accepting entry is a rule number, which may carry one of these marks. The first says that the rule
// has variable trailing context, the second that only its head has matched so far.
inline constexpr int TrailingMark = 0x2000;
inline constexpr int TrailingHeadMark = 0x4000;
inline constexpr int MaxRules = TrailingMark - 1;

inline bool isTrailingHead(int entry) { return (entry & TrailingHeadMark) != 0; }

// A part of the automaton that is entered at `entry` and has matched on leaving `exit`, which has room
// for another successor.
struct Fragment {
  int entry;
  int exit;
  int oldest;                 // Its states are those from this one on, until a later fragment begins.
  std::optional<int> length;  // Known when all that it matches is equally long.
};

class Nfa {
 public:
  struct State {
    int symbol = Epsilon;
    int next[2] = {0, 0};
    int accepts = 0;
    int rule = 0;
    bool insideTrail = false;  // Reached only by consuming some of a variable trailing context.
  };

  // The state table is counted in these steps, and may not outgrow the limit.
  static constexpr int InitialCapacity = 2000;
  static constexpr int CapacityStep = 1000;
  static constexpr int CapacityLimit = 31998;

  // States made from now on belong to this rule.
  void beginRule(int rule) { rule_ = rule; }

  // Character classes are counted by what the rules write: a class written again as the same text is
  // built once and counts as reused, while `[a-z]` and `[a-mn-z]` are two classes of the same members.
  // `listed` is the number of characters that the text lists, which is what a class stores.
  int classSymbol(std::string_view text, const CharacterSet& members, int listed);
  // The class of every '.', built on the first.
  int anyButNewline(const CharacterSet& members);
  // A class that no rule writes.
  int newClass(const CharacterSet& members, int listed);

  // A case-insensitive scanner reads a lower-case letter as either case.
  void setCaseless(bool caseless) { caseless_ = caseless; }

  // Operands are given in the order in which they were made.
  Fragment single(int symbol);
  Fragment empty() { return single(Epsilon); }
  Fragment concatenate(const Fragment& first, const Fragment& second);
  Fragment alternate(const Fragment& first, const Fragment& second);
  Fragment optional(const Fragment& body);
  Fragment closure(const Fragment& body);
  Fragment positiveClosure(const Fragment& body);
  // The body must be the newest fragment. No maximum means any number of times.
  Fragment repeat(const Fragment& body, int minimum, std::optional<int> maximum);
  Fragment accept(const Fragment& body, int entry);

  // A new state that leads to both.
  int branch(int first, int second);

  // Sets insideTrail throughout the newest fragment.
  void markTrail(const Fragment& trail);

  int size() const { return static_cast<int>(states_.size()) - 1; }
  const State& operator[](int state) const { return states_[state]; }

  // Class number n is at index n - 1.
  const std::vector<CharacterSet>& classes() const { return classes_; }
  int reusedClasses() const { return reusedClasses_; }
  int classStorage() const { return classStorage_; }
  CharacterSet charactersOf(int symbol) const;

 private:
  int addState(int symbol);
  void addTransition(int from, int to);
  // Where these exits meet: the first of them that can serve, or else a new state.
  int join(int first, int second = 0);
  Fragment duplicate(const Fragment& original, int stateCount);

  std::vector<State> states_{1};
  int rule_ = 0;
  std::vector<CharacterSet> classes_;
  std::unordered_map<std::string, int> classesByText_;
  int anyButNewline_ = 0;
  int reusedClasses_ = 0;
  int classStorage_ = 0;
  bool caseless_ = false;
};

}  // namespace qxflex
