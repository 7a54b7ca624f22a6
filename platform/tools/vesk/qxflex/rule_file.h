// A rule file as it has been read: its rules as one automaton, and the code that goes into the scanner.
// Texts are views of the Source, which must outlive them.
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "qxflex/diagnostics.h"
#include "qxflex/nfa.h"

namespace qxflex {

// Text that is copied into the scanner.
struct Code {
  Location where;
  std::string_view text;
};

struct StartCondition {
  // A longer name is declared all the same, but gets no macro in the scanner.
  static constexpr size_t MaxMacroNameLength = 1024;

  bool hasMacro() const { return name.size() <= MaxMacroNameLength; }

  std::string name;
  bool exclusive = false;
  bool hasEndOfFileRule = false;
  int start = 0;      // The NFA state that leads to its rules,
  int lineStart = 0;  // and the one that leads to those beginning with '^'.
};

// How the scanner finds the end of the text when a rule has trailing context.
enum class Trailing { None, FixedHead, FixedTail, Variable };

struct Rule {
  Location where;
  Trailing trailing = Trailing::None;
  int fixedLength = 0;
};

// One stretch of the action switch: the action of a rule or of the end of file in some start
// conditions. With neither, it is code that stood between two rules.
struct Action {
  int rule = 0;
  std::vector<int> endOfFileIn;
  Code code;
  bool endsCase = false;  // Not so for the action "|" and for code between rules.
};

struct RuleFile {
  // Section 1.
  std::map<std::string_view, std::string_view> definitions;
  std::vector<StartCondition> conditions{{"INITIAL"}};
  std::vector<Code> declarations;

  // Section 2. Rules are numbered from 1, and the last is the default rule.
  std::vector<Code> localCode;
  std::vector<Rule> rules;
  std::vector<Action> actions;
  Nfa nfa;
  bool usesLineStart = false;
  bool usesReject = false;
  bool usesYymore = false;
  bool hasVariableTrailing = false;

  // Section 3.
  Code userCode;

  const Rule& rule(int number) const { return rules[number - 1]; }
  int ruleCount() const { return static_cast<int>(rules.size()); }
  int defaultRule() const { return ruleCount(); }

  // Whether the scanner keeps all matches of a token at hand, and not only the best.
  bool keepsAllMatches() const { return usesReject || hasVariableTrailing; }

  // The number of a start condition, or -1.
  int findCondition(std::string_view name) const {
    for (size_t number = 0; number < conditions.size(); ++number)
      if (conditions[number].name == name) return static_cast<int>(number);
    return -1;
  }
};

}  // namespace qxflex
