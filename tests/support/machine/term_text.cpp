/*
 * Reads terms by recursive descent, with one method for each level of binding: pairs are the
 * loosest, then hash tuples, then records, then single words, numbers and brackets. The methods
 * share the unread rest of the text, and each takes its part off the front. Errors throw from
 * wherever they are found. The free functions beside the parser cut text into words and look up
 * builtins; the parser uses the latter for names behind a dollar sign.
 */
#include "tests/support/machine/term_text.h"

#include <stdexcept>

#include "builtins/registry.h"
#include "support/characters.h"
#include "terms/list.h"
#include "terms/record.h"

namespace {

class TermParser {
 public:
  TermParser(std::string_view text, NamedTerms& variables)
      : whole_(text), rest_(text), variables_(variables) {}

  // Blanks may surround the term, but anything else left over is an error, so `a b` is refused
  // instead of read as a.
  TermWord parseAll() {
    skipBlanks();
    const TermWord term = parseList();
    skipBlanks();
    if (!rest_.empty()) reject();
    return term;
  }

 private:
  [[noreturn]] void reject() const {
    throw std::invalid_argument("bad term " + std::string(whole_) + " at " + std::string(rest_));
  }

  // Takes the longest run that passes the test, which may be empty; callers that need a character
  // must check.
  template <class Test>
  std::string takeWhile(Test test) {
    size_t length = 0;
    while (length < rest_.size() && test(rest_[length])) ++length;
    return std::string(std::exchange(rest_, rest_.substr(length)).substr(0, length));
  }

  void skipBlanks() { takeWhile(isSpaceChar); }

  // Answers false at the end of the text, so callers need no check of their own.
  bool take(char wanted) {
    if (!rest_.starts_with(wanted)) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // Skips blanks, and tells whether the bracket that ends a sequence has come.
  bool takeClosing(char bracket) {
    skipBlanks();
    // Without this, an unclosed bracket would be reported only by whatever tries to read the next
    // element.
    if (rest_.empty()) reject();
    return take(bracket);
  }

  // Recurses on the right, so a|b|nil is a|(b|nil). Blanks are not skipped around the bar, nor
  // around # and the colon, since inside brackets they separate elements.
  TermWord parseList() {
    const TermWord head = parseHashTuple();
    return take('|') ? qx_makePair(head, parseList()) : head;
  }

  // Parts are gathered flat: a#b#c is one tuple of three fields. A single part is returned as it
  // is.
  TermWord parseHashTuple() {
    std::vector<TermWord> parts = {parseRecord()};
    while (take('#')) parts.push_back(parseRecord());
    return parts.size() == 1 ? parts[0] : qx_makeTuple(atoms::hash, parts);
  }

  // The bracket must follow the label directly. Unnamed fields are numbered from 1 and named ones
  // do not count: f(a x:b c) has a at 1, b at x and c at 2.
  TermWord parseRecord() {
    const TermWord label = parsePrimary();
    if (!take('(')) return label;
    std::vector<Field> fields;
    for (int position = 0; !takeClosing(')');) {
      const TermWord first = parseList();
      fields.push_back(take(':') ? Field{qx_deref(first), parseList()}
                                 : Field{qx_makeSmallInt(++position), first});
    }
    return qx_makeRecord(qx_deref(label), fields);
  }

  // The opening quote is already taken. After a backslash, n is a line end and any other character
  // stands for itself, including the quote. Text that stops before the closing quote is refused.
  std::string takeQuoted(char quote) {
    std::string text;
    while (!take(quote)) {
      const bool escaped = take('\\');
      if (rest_.empty()) reject();
      text += escaped && rest_[0] == 'n' ? '\n' : rest_[0];
      rest_.remove_prefix(1);
    }
    return text;
  }

  TermWord parseWord() {
    const std::string word = takeWhile([](char c) { return isAlNumChar(c) || c == '_'; });
    if (word.empty()) reject();
    // Each underscore is a new variable and is not entered in the map. A longer word that begins
    // with one, such as _a, is a named variable.
    if (word == "_") return qx_makeVariable();
    if (word == "true" || word == "false" || word == "unit") return qx_uniqueNameFromString(word.c_str());
    if (isLowerChar(word[0])) return qx_atomFromString(word);
    if (!variables_.contains(word)) variables_.emplace(word, qx_makeVariable());
    return variables_.at(word);
  }

  // The run takes in letters and ~ so that an exponent stays with its number. The dot alone
  // decides: with one it is a float, without one an integer.
  TermWord parseNumber() {
    const std::string text = takeWhile([](char c) { return isAlNumChar(c) || c == '~' || c == '.'; });
    const TermWord number = text.find('.') == std::string::npos
                                ? qx_intFromText(text.c_str())
                                : qx_makeFloat(qx_doubleFromText(text.c_str()));
    if (!number) reject();
    return number;
  }

  TermWord parsePrimary() {
    if (take('\'')) return qx_atomFromString(takeQuoted('\''));
    if (take('"')) return qx_makeString(takeQuoted('"'));
    // The name runs to a blank or a closing bracket, so signs such as | or # right behind it would
    // become part of it.
    if (take('$'))
      return findBuiltin(takeWhile([](char c) { return c != ' ' && c != ')' && c != ']'; }))->term();
    if (take('[')) {
      ListBuilder list;
      while (!takeClosing(']')) list.add(parseList());
      return list.finish();
    }
    // Round brackets without a label only group: (a#b)#c is a pair whose first part is itself a
    // tuple.
    if (take('(')) {
      const TermWord inner = parseList();
      if (!takeClosing(')')) reject();
      return inner;
    }
    return rest_.starts_with('~') || (!rest_.empty() && isDigitChar(rest_[0])) ? parseNumber() : parseWord();
  }

  std::string_view whole_;
  std::string_view rest_;
  NamedTerms& variables_;
};

}  // namespace

TermWord parseTerm(std::string_view text, NamedTerms& variables) {
  return TermParser(text, variables).parseAll();
}

// `putConstant [a b] x0` gives three words. They are views into the text, which must outlive them.
// A blank is imagined behind the end to close the last word, and runs of blanks give no empty
// words.
std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  int depth = 0;
  char quote = 0;
  for (size_t at = 0; at <= text.size(); ++at) {
    const char c = at < text.size() ? text[at] : ' ';
    if (quote) {
      if (c == '\\') ++at;
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(' || c == '[' || c == ')' || c == ']') {
      depth += c == '(' || c == '[' ? 1 : -1;
    } else if (isSpaceChar(c) && depth == 0) {
      if (at > start) words.push_back(text.substr(start, at - start));
      start = at + 1;
    }
  }
  if (quote || depth != 0) throw std::invalid_argument("unbalanced: " + std::string(text));
  return words;
}

// The first dot divides module from member, so a quoted member may hold dots. An unknown module
// and an unknown member end in the same exception.
BuiltinConst* findBuiltin(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    BuiltinConst* builtin = builtinByName(qx_atomFromString(std::string(name).c_str()));
    if (!builtin) throw std::invalid_argument("no builtin " + std::string(name));
    return builtin;
  }
  std::string_view member = name.substr(dot + 1);
  if (member.starts_with('\'')) member = member.substr(1, member.size() - 2);
  const TermWord module = moduleByName(qx_atomFromString(name.substr(0, dot)));
  const TermWord builtin = module ? qx_recordField(module, qx_atomFromString(member)) : 0;
  if (!builtin) throw std::invalid_argument("no builtin " + std::string(name));
  return qx_as<BuiltinConst>(qx_deref(builtin));
}
