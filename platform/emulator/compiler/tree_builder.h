// All that the grammar's actions can do: build the records of the parse tree, read the current token, and
// write to the log. A parse runs within one builtin call, so no collection moves the terms that it holds.
#pragma once

#include <array>
#include <cassert>

#include "compiler/scanner.h"
#include "terms/list.h"
#include "terms/record.h"

enum class ParseTreeLabel {
#define QX_TREE(label, width) label,
#include "compiler/parse_tree_labels.def"
#undef QX_TREE
};

inline constexpr size_t ParseTreeWidths[] = {
#define QX_TREE(label, width) width,
#include "compiler/parse_tree_labels.def"
#undef QX_TREE
};

// pos(File Line Column)
TermWord positionTerm(SourcePosition position);

class TreeBuilder {
 public:
  TreeBuilder(Scanner& scanner, const VeskSettings& settings, ParseLog& log, bool allowDeprecated);

  // The top-level items once they are accepted, and the atom parseError until then.
  TermWord result() const { return result_; }
  void accept(TermWord items) { result_ = items; }
  void reportParseError(std::string message);

  // The current token.

  Token nextToken();
  TermWord coord();
  TermWord tokenAtom() const { return atom(scanner_.text()); }
  TermWord tokenString() const { return qx_makeString(scanner_.text()); }

  // Plain terms.

  static TermWord atom(std::string_view text) { return qx_atomFromString(text); }
  static TermWord cons(TermWord head, TermWord tail) { return qx_makePair(head, tail); }
  static TermWord pair(TermWord first, TermWord second) { return qx_makeHashPair(first, second); }
  static TermWord list(auto... elements) { return qx_makeList(std::initializer_list<TermWord>{elements...}); }
  static TermWord span(TermWord from, TermWord to);

  // Records of the tree.

  TermWord operator()(ParseTreeLabel label, auto... fields) const {
    const auto index = static_cast<size_t>(label);
    assert(sizeof...(fields) == ParseTreeWidths[index]);
    return qx_makeTuple(labels_[index], std::initializer_list<TermWord>{fields...});
  }

  // A record whose last field is the position of the current token.
  TermWord leaf(ParseTreeLabel label, auto... fields) { return (*this)(label, fields..., coord()); }
  TermWord intLeaf();
  TermWord characterLeaf();
  TermWord floatLeaf();
  TermWord stringRecord();

  TermWord record(TermWord isOpen, TermWord label, TermWord arguments) const;
  TermWord listRecord(TermWord head, TermWord tail, TermWord coord) const;
  TermWord hashRecord(TermWord arguments, TermWord coord) const;
  TermWord opApply(std::string_view name, TermWord arguments, TermWord coord) const;
  TermWord unguardedClause(TermWord body, TermWord coord) const;

  // `case` with a condition in place of a subject, which gets a message at its `then`.
  TermWord deprecatedCase(TermWord condition, TermWord thenCoord, TermWord thenPart, TermWord elsePart,
                          TermWord coord);

  // Records the switch that the current token names. Two switches also act on the parse itself.
  TermWord setSwitch(bool isOn);

  // The Vesk forms. The grammar explains keys, forms and leading variables.

  TermWord scannerPrefix() const { return atom(settings_.scannerPrefix); }
  TermWord parserExpect() const { return qx_intFromLong(settings_.parserExpect); }

  static TermWord templateName(TermWord atomLeaf);
  static TermWord postfixForm(TermWord name, TermWord operand, TermWord terminator);
  static TermWord bracketForm(TermWord name, char bracket, TermWord operands, TermWord terminator);
  TermWord productionTemplate(TermWord form, TermWord rules, TermWord alternative, TermWord result) const;
  TermWord instance(TermWord form, TermWord coord) const;
  TermWord application(TermWord name) const;
  TermWord addLeadingVariable(TermWord variable, TermWord localsAndItems) const;
  TermWord synSequence(TermWord localsAndItems, TermWord coord) const;

 private:
  Scanner& scanner_;
  const VeskSettings& settings_;
  ParseLog& log_;
  bool allowDeprecated_;

  std::array<TermWord, std::size(ParseTreeWidths)> labels_;
  TermWord coord_ = 0;  // Of the current token, once it has been asked for.
  TermWord result_ = atom("parseError");
};
