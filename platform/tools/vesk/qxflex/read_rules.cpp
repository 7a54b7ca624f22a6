/*
 * Builds the automaton and the action list from section 2 and keeps section 3 as plain text.
 * RuleReader gives the start conditions their entry states, then takes code and rules in turn
 * until %% or the end. The pattern of a rule becomes a fragment that is hung on the entry states
 * of its conditions. Actions stay in file order, so that "|" can run on into the next. The default
 * rule comes last, and the action code then shows whether REJECT and yymore are used.
 */
#include "qxflex/pattern.h"
#include "qxflex/reader.h"
#include "qxflex/text.h"

namespace qxflex {
namespace {

constexpr std::string_view EndOfFilePattern = "<<EOF>>";

// Takes one token of C code: a comment, a literal, a word or any other single character.
std::string_view takeCodeToken(Cursor& in) {
  // A brace or a REJECT inside a comment or a literal stays part of a longer token, so readAction
  // and noteFeaturesUsed do not mistake it for code.
  const size_t start = in.offset();
  const int first = in.take();
  if (first == '/' && in.take("*")) {
    in.skipPast("*/");
  } else if (first == '/' && in.take("/")) {
    in.takeWhile([](int c) { return c != '\n'; });
  } else if (first == '"' || first == '\'') {
    while (!endsLine(in.peek()) && in.peek() != first) in.skip(in.at("\\") ? 2 : 1);
    if (in.peek() == first) in.skip(1);
  } else if (startsName(first) || isDigit(first)) {
    // A quote inside a number separates digits.
    in.takeWhile([&](int c) { return startsName(c) || isDigit(c) || (c == '\'' && isDigit(first)); });
  }
  return in.since(start);
}

// Reads section 2 in one call of readSection. It holds references into the Reader and its
// RuleFile, which must outlive it.
class RuleReader {
 public:
  explicit RuleReader(Reader& reader)
      : reader_(reader), cursor_(reader.cursor), file_(reader.file), nfa_(reader.file.nfa) {}

  void readSection() {
    // activate() branches off these states, so they must exist before the first rule is read.
    for (StartCondition& condition : file_.conditions) {
      condition.start = nfa_.empty().entry;
      condition.lineStart = nfa_.empty().entry;
    }
    try {
      while (reader_.takeCodeLines(file_.localCode)) continue;
      while (!cursor_.atEnd() && !cursor_.at("%%"))
        if (!takeCodeBetweenRules()) readRule();
    } catch (const SyntaxError& error) {
      // Errors in a pattern are caught in readRule. What arrives here is a block or an action
      // still open at the end of the file, so no rules are left to read.
      reader_.syntaxError(error.message);
    }
    addDefaultRule();

    for (const Code& code : file_.localCode) noteFeaturesUsed(code);
    for (const Action& action : file_.actions) noteFeaturesUsed(action.code);
    // An option that was set wins over what the code shows, whether it says yes or no.
    file_.usesReject = reader_.options.reject.value_or(file_.usesReject);
    file_.usesYymore = reader_.options.yymore.value_or(file_.usesYymore);
  }

 private:
  bool takeCodeBetweenRules() {
    std::vector<Code> code;
    const bool taken = reader_.takeCodeLines(code);
    if (!code.empty()) file_.actions.emplace_back().code = code.front();
    return taken;
  }

  void readRule() {
    reader_.trace(format("%d\t", file_.ruleCount() + 1));
    Action action;
    try {
      const std::optional<std::vector<int>> listed = readConditionList();
      if (cursor_.take(EndOfFilePattern)) {
        reader_.trace(EndOfFilePattern);
        if (!endsWord(cursor_.peek())) throw SyntaxError{"unrecognized rule"};
        action.endOfFileIn = addEndOfFileRule(listed);
      } else {
        // Without a list the rule is active in INITIAL and the inclusive conditions, but not in
        // the exclusive ones.
        action.rule = addRule(listed ? *listed : conditionsWith(&StartCondition::exclusive, false));
      }
    } catch (const SyntaxError& error) {
      reader_.syntaxError(error.message);
      // Moves on towards the action, which is read all the same, so that the next rule starts at a
      // line of its own.
      cursor_.takeWord();
    }
    reader_.trace("\n");

    readAction(action);
    // An action that nothing leads to is dropped.
    if (action.rule || !action.endOfFileIn.empty() || afterSharedAction_) file_.actions.push_back(action);
    afterSharedAction_ = !action.endsCase;
  }

  std::optional<std::vector<int>> readConditionList() {
    // <<EOF>> begins with '<' too, so it is ruled out first. No list gives nullopt, whereas a list
    // of nothing but undeclared names gives an empty vector, and that rule is active nowhere.
    if (cursor_.at(EndOfFilePattern) || !cursor_.take("<")) return std::nullopt;
    reader_.trace("<");
    if (cursor_.take("*>")) {
      reader_.trace("*>");
      return allConditions();
    }

    std::vector<int> listed;
    for (bool first = true; first || cursor_.take(","); first = false) {
      if (!first) reader_.trace(",");
      const std::string name(cursor_.takeName());
      if (name.empty()) rejectConditionList();
      reader_.trace("'" + name + "'");
      const int condition = file_.findCondition(name);
      if (condition < 0) {
        reader_.diagnostics.lineError(reader_.here(), "undeclared start condition " + name);
      } else if (std::ranges::count(listed, condition)) {
        reader_.diagnostics.lineWarning(reader_.here(), "<" + name + "> specified twice");
      } else {
        listed.push_back(condition);
      }
    }
    if (!cursor_.take(">")) rejectConditionList();
    reader_.trace(">");
    return listed;
  }

  [[noreturn]] void rejectConditionList() const {
    const int c = cursor_.peek();
    // "<A,>" stops at '>' and is a bad list, while "<A;B>" stops at ';' and has that character
    // named.
    if (c == ',' || c == '>' || c == '*' || endsLine(c)) throw SyntaxError{"bad start condition list"};
    throw SyntaxError{"bad <start condition>: " + readable(c)};
  }

  std::vector<int> allConditions() const {
    std::vector<int> all;
    while (all.size() < file_.conditions.size()) all.push_back(static_cast<int>(all.size()));
    return all;
  }

  std::vector<int> conditionsWith(bool StartCondition::*property, bool value) const {
    std::vector<int> chosen = allConditions();
    std::erase_if(chosen, [&](int condition) { return file_.conditions[condition].*property != value; });
    return chosen;
  }

  // Returns the start conditions that the rule is the first to claim.
  std::vector<int> addEndOfFileRule(const std::optional<std::vector<int>>& listed) {
    std::vector<int> claimed;
    // Without a list the rule goes to the conditions that have none yet, exclusive ones included,
    // so it cannot clash. "<*>" counts as a list and is reported for each condition already
    // claimed.
    for (int number : listed ? *listed : conditionsWith(&StartCondition::hasEndOfFileRule, false)) {
      StartCondition& condition = file_.conditions[number];
      if (condition.hasEndOfFileRule) {
        reader_.diagnostics.lineError(reader_.here(),
                                      "multiple <<EOF>> rules for start condition " + condition.name);
      } else {
        condition.hasEndOfFileRule = true;
        claimed.push_back(number);
      }
    }
    if (!listed && claimed.empty())
      reader_.diagnostics.lineWarning(reader_.here(), "all start conditions already have <<EOF>> rules");
    return claimed;
  }

  int beginRule() {
    if (file_.ruleCount() == MaxRules) reportError(format("too many rules (> %d)!", MaxRules));
    file_.rules.push_back({reader_.here()});
    nfa_.beginRule(file_.ruleCount());
    return file_.ruleCount();
  }

  int addRule(const std::vector<int>& conditions) {
    const int number = beginRule();
    const Pattern pattern = readPattern(reader_);
    const Fragment whole =
        pattern.trail ? joinTrail(pattern.head, *pattern.trail, number) : nfa_.accept(pattern.head, number);
    if (pattern.atLineStart) {
      file_.usesLineStart = true;
      if (reader_.options.performanceReport > 1)
        reader_.diagnostics.lineError(reader_.here(), "'^' operator results in sub-optimal performance");
    }
    activate(whole, conditions, pattern.atLineStart ? &StartCondition::lineStart : &StartCondition::start);
    return number;
  }

  Fragment joinTrail(const Fragment& head, const Fragment& trail, int number) {
    Rule& rule = file_.rules.back();
    // With ab/c+ the head has length 2, which gives FixedHead and 2. With a+/bc it is FixedTail
    // and 2, and with a+/b+ neither length is known and the context is variable. When both are
    // known, the head is used.
    if (head.length || trail.length) {
      if (!afterSharedAction_) {
        rule.trailing = head.length ? Trailing::FixedHead : Trailing::FixedTail;
        rule.fixedLength = head.length ? *head.length : *trail.length;
        return nfa_.accept(nfa_.concatenate(head, trail), number);
      }
      // Fixed context is cut off by code before the action, which the rule above would run into.
      reader_.diagnostics.lineWarning(rule.where,
                                      "trailing context made variable due to preceding '|' action");
    }

    rule.trailing = Trailing::Variable;
    file_.hasVariableTrailing = true;
    if (reader_.options.performanceReport > 0)
      reader_.diagnostics.write(format("Variable trailing context rule at line %d\n", rule.where.line));
    // Both ends accept: the trail with the plain number, the head with TrailingHeadMark added, so
    // that isTrailingHead can tell them apart. The trail is accepted and marked before it is
    // joined behind the head.
    const Fragment acceptingTrail = nfa_.accept(trail, number);
    nfa_.markTrail(acceptingTrail);
    return nfa_.concatenate(nfa_.accept(head, number | TrailingHeadMark), acceptingTrail);
  }

  void activate(const Fragment& rule, const std::vector<int>& conditions, int StartCondition::*start) {
    // The new branch leads to the former entry and to the rule, then takes the place of the entry,
    // so earlier rules stay reachable.
    for (int condition : conditions) {
      int& state = file_.conditions[condition].*start;
      state = nfa_.branch(state, rule.entry);
    }
  }

  void addDefaultRule() {
    const int number = beginRule();
    const Fragment anyCharacter = nfa_.single(nfa_.newClass(allCharacters(reader_.options), 0));
    activate(nfa_.accept(anyCharacter, number), allConditions(), &StartCondition::start);

    Action& action = file_.actions.emplace_back();
    action.rule = number;
    action.endsCase = true;
    action.code = {reader_.here(),
                   reader_.options.defaultRule ? "ECHO;" : "YY_FATAL_ERROR( \"vesk scanner jammed\" );"};
  }

  // An action ends with the first line that leaves no brace open.
  void readAction(Action& action) {
    cursor_.skipBlanks();
    const size_t start = cursor_.offset();
    action.endsCase = !cursor_.at("|");
    // For "{ if (a) {" the depth is 2 at the newline, which is then taken as a token. A next line
    // "} }" brings it back to 0, and its newline ends the action.
    for (int depth = 0; depth > 0 || cursor_.peek() != '\n';) {
      if (cursor_.atEnd()) throw SyntaxError{"EOF encountered inside an action"};
      const std::string_view token = takeCodeToken(cursor_);
      depth += (token == "{") - (token == "}");
    }
    if (action.endsCase) action.code = reader_.codeSince(start);
    cursor_.takeLine();
  }

  void noteFeaturesUsed(const Code& code) {
    for (Cursor in(code.text); !in.atEnd();) {
      const std::string_view token = takeCodeToken(in);
      file_.usesReject |= token == "REJECT";
      file_.usesYymore |= token == "yymore";
    }
  }

  Reader& reader_;
  Cursor& cursor_;
  RuleFile& file_;
  Nfa& nfa_;
  // True while the action of the last rule was "|". Code between rules leaves it as it is.
  bool afterSharedAction_ = false;
};

}  // namespace

void readRules(Reader& reader) {
  RuleReader(reader).readSection();
  if (reader.cursor.at("%%")) {
    reader.trace("%%\n");
    reader.cursor.takeLine();
    reader.file.userCode = {reader.here(), reader.cursor.rest()};
  }
  reader.reachEndOfInput();
  reader.trace("End Marker\n");
}

}  // namespace qxflex
