/*
 * Builds parse tree records from the scanner's current token and from terms that the grammar has
 * already made. Leaves take their position from the token, so they must be built before nextToken
 * moves on; the other builders get their coordinates or finished parts as arguments. The Vesk
 * helpers pass nested pairs among themselves: a form is (name#punctuation)#operands, which
 * productionTemplate and instance take apart again.
 */
#include "compiler/tree_builder.h"

#include <algorithm>

using enum ParseTreeLabel;

namespace {

// The inverse of positionTerm. An atom's print name lasts for ever.
SourcePosition positionOf(TermWord coord) {
  // Reads just the first three fields, so a six-field span yields its beginning. Line and column
  // are clamped to what an int can hold.
  const RecordView fields(coord);
  const auto number = [&](int index) { return static_cast<int>(qx_clampInt(fields[index], 0, INT32_MAX)); };
  return {qx_literalPrintName(fields[0]), number(1), number(2)};
}

std::pair<TermWord, TermWord> halvesOf(TermWord pair) { return {RecordView(pair)[0], RecordView(pair)[1]}; }

}  // namespace

TermWord positionTerm(SourcePosition position) {
  return qx_makeTuple(atoms::pos, {qx_atomFromString(position.file), qx_intFromLong(position.line),
                                   qx_intFromLong(position.column)});
}

TreeBuilder::TreeBuilder(Scanner& scanner, const VeskSettings& settings, ParseLog& log, bool allowDeprecated)
    : scanner_(scanner),
      settings_(settings),
      log_(log),
      allowDeprecated_(allowDeprecated),
      labels_{
#define QX_TREE(label, width) atom(#label),
#include "compiler/parse_tree_labels.def"
#undef QX_TREE
      } {
}

void TreeBuilder::reportParseError(std::string message) {
  log_.add(ParseLog::Message{ParseError, std::move(message), scanner_.position()});
}

Token TreeBuilder::nextToken() {
  // Zero marks the position as not yet built. Without this reset, coord would give the new token
  // the position of the previous one; with it, all leaves of one token share a single term.
  coord_ = 0;
  return scanner_.next();
}

TermWord TreeBuilder::coord() {
  if (!coord_) coord_ = positionTerm(scanner_.position());
  return coord_;
}

TermWord TreeBuilder::span(TermWord from, TermWord to) {
  const RecordView first(from);
  const RecordView last(to);
  return qx_makeTuple(atoms::pos, {first[0], first[1], first[2], last[0], last[1], last[2]});
}

// The digits of a field after a full stop may begin with a zero that promises an octal number and then
// break the promise, as in X.08. They are read as decimal.
TermWord TreeBuilder::intLeaf() {
  const std::string& text = scanner_.text();
  const TermWord integer = qx_intFromText(text.c_str());
  if (integer) return leaf(fInt, integer);
  // For 08 this skips one zero and reads 8. The min keeps the last digit when the text is all
  // zeros, where the search gives npos.
  const size_t digits = std::min(text.find_first_not_of('0'), text.size() - 1);
  return leaf(fInt, qx_intFromText(text.c_str() + digits));
}

TermWord TreeBuilder::characterLeaf() {
  // The cast keeps bytes above 127 positive: 0xE9 becomes 233, not -23.
  return leaf(fInt, qx_makeSmallInt(static_cast<uint8_t>(scanner_.text()[0])));
}

TermWord TreeBuilder::floatLeaf() {
  return leaf(fFloat, qx_makeFloat(qx_doubleFromText(scanner_.text().c_str())));
}

TermWord TreeBuilder::stringRecord() {
  const TermWord label = leaf(fAtom, atoms::cons);
  TermWord rest = leaf(fAtom, atoms::nil);
  // Going backwards lets each cell wrap the finished tail: ab becomes cons(97 cons(98 nil)). Empty
  // text gives the bare nil leaf. All cells share one label leaf and the token's position.
  for (auto c = scanner_.text().rbegin(); c != scanner_.text().rend(); ++c) {
    rest = (*this)(fRecord, label, list(leaf(fInt, qx_makeSmallInt(static_cast<uint8_t>(*c))), rest));
  }
  return rest;
}

TermWord TreeBuilder::record(TermWord isOpen, TermWord label, TermWord arguments) const {
  return (*this)(isOpen == names::true_ ? fOpenRecord : fRecord, label, arguments);
}

TermWord TreeBuilder::listRecord(TermWord head, TermWord tail, TermWord coord) const {
  return (*this)(fRecord, (*this)(fAtom, atoms::cons, coord), list(head, tail));
}

TermWord TreeBuilder::hashRecord(TermWord arguments, TermWord coord) const {
  return (*this)(fRecord, (*this)(fAtom, atoms::hash, coord), arguments);
}

TermWord TreeBuilder::opApply(std::string_view name, TermWord arguments, TermWord coord) const {
  return (*this)(fOpApply, atom(name), arguments, coord);
}

TermWord TreeBuilder::unguardedClause(TermWord body, TermWord coord) const {
  const TermWord skip = (*this)(fSkip, coord);
  return (*this)(fClause, skip, skip, body);
}

TermWord TreeBuilder::deprecatedCase(TermWord condition, TermWord thenCoord, TermWord thenPart,
                                     TermWord elsePart, TermWord coord) {
  // The record is built even when the message is an error, so parsing goes on and can find further
  // faults.
  log_.add(ParseLog::Message{allowDeprecated_ ? DeprecationWarning : DeprecationError,
                             "use `if' instead of `case' for boolean conditionals", positionOf(thenCoord)});
  return (*this)(fBoolCase, condition, thenPart, elsePart, coord);
}

TermWord TreeBuilder::setSwitch(bool isOn) {
  // Both effects start after this token: vesk changes how the scanner reads the next words,
  // allowdeprecated the kind of message for later uses of deprecatedCase. Any other name is merely
  // recorded.
  if (scanner_.text() == "vesk") scanner_.setVeskMode(isOn);
  if (scanner_.text() == "allowdeprecated") allowDeprecated_ = isOn;
  return leaf(isOn ? on : off, tokenAtom());
}

TermWord TreeBuilder::templateName(TermWord atomLeaf) {
  return qx_makeString(qx_literalPrintName(RecordView(atomLeaf)[0]));
}

TermWord TreeBuilder::postfixForm(TermWord name, TermWord operand, TermWord terminator) {
  return pair(pair(name, terminator), list(operand));
}

TermWord TreeBuilder::bracketForm(TermWord name, char bracket, TermWord operands, TermWord terminator) {
  // Each separator between operands adds two slashes, so three operands after a [ give [////
  // before the terminator. The list must hold at least one operand, or the subtraction has no
  // meaning.
  const size_t separators = qx_checkList(operands).length - 1;
  const std::string punctuation = bracket + std::string(2 * separators, '/');
  return pair(pair(name, qx_makeString(punctuation, terminator)), operands);
}

TermWord TreeBuilder::productionTemplate(TermWord form, TermWord rules, TermWord alternative,
                                         TermWord result) const {
  const auto [key, parameters] = halvesOf(form);
  auto [name, punctuation] = halvesOf(key);
  // A template that yields a result gets = at the front of its punctuation, which makes its key
  // differ from that of the same form without one. The test compares words, so it relies on none
  // being the same word each time.
  if (result != (*this)(none)) punctuation = qx_makeString("=", punctuation);
  return (*this)(fProductionTemplate, pair(name, punctuation), parameters, rules, alternative, result);
}

TermWord TreeBuilder::instance(TermWord form, TermWord coord) const {
  const auto [key, arguments] = halvesOf(form);
  return (*this)(fSynTemplateInstantiation, key, arguments, coord);
}

TermWord TreeBuilder::application(TermWord name) const { return (*this)(fSynApplication, name, list()); }

TermWord TreeBuilder::addLeadingVariable(TermWord variable, TermWord localsAndItems) const {
  const auto [locals, items] = halvesOf(localsAndItems);
  // Here none means that no locals were declared, which differs from an empty list. The variable X
  // then becomes an application before the items: none#[a] turns into none#[X() a]. With locals,
  // [Y]#[a] turns into [X Y]#[a]. As each call prepends, several variables must be added last one
  // first.
  if (locals == (*this)(none)) return pair(locals, cons(application(variable), items));
  return pair(cons(variable, locals), items);
}

TermWord TreeBuilder::synSequence(TermWord localsAndItems, TermWord coord) const {
  const auto [locals, items] = halvesOf(localsAndItems);
  // The difference between none and an empty list ends here, so leading variables must be added
  // earlier.
  return (*this)(fSynSequence, locals == (*this)(none) ? list() : locals, items, coord);
}
