/*
 * Renders terms as Tcl text, appended to text_. Nesting is kept on the stack open_ and not in
 * recursion: beginTerm writes a simple term at once, or has the opener of a compound one written
 * and a Sequence pushed, and step takes the innermost sequence one item further until finish finds
 * the stack empty. Methods such as writeTerm pair a begin with finish, so they expect an empty
 * stack. A suspension or an error leaves partial text and open sequences behind;
 * TkConnection::send clears the text and makes a new writer for each attempt.
 */
#include "modules/tk_writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "terms/virtual_string.h"

namespace {

constexpr char EmptyWord[] = "\"\"";

// The labels with a meaning of their own are single letters.
enum Joiner : char {
  Plain = 0,
  Words = 'o',
  Message = 'd',
  Command = 'l',
  Braced = 'q',
  Quoted = 's',
  Path = 'p',
  Verbatim = 'v',
  WordList = 'b',
  Colour = 'c',
};

// A single letter is cast whether it is listed or not; the switch in beginRecord treats an
// unlisted one like Plain.
Joiner joinerOf(TermWord label) {
  const std::string_view name = qx_literalPrintName(label);
  return name.size() == 1 ? Joiner{name[0]} : Plain;
}

BuiltinStatus requireTickleShape(const ListShape& shape) { return requireShape(shape, NoArgument, "Tickle"); }

bool isMessage(TermWord word) { return qx_isProperRecord(word) || qx_isLiteral(word); }

}  // namespace

BuiltinStatus raiseNoTickle() { return raiseTypeError(NoArgument, "Tickle"); }

void TkWriter::writeQuoted(std::string_view bytes) {
  constexpr std::string_view Special = " \"$;[\\]{}";
  for (const char byte : bytes) {
    const unsigned code = static_cast<unsigned char>(byte);
    if (code < ' ' || code > 0x7F) {
      // There are three octal digits in each case, so that a digit behind them is not read as part
      // of the code: 10 gives \012 and 233 gives \351. Left bare, a newline would end a Tcl
      // command.
      text_ += {'\\', char('0' + code / 64), char('0' + code / 8 % 8), char('0' + code % 8)};
      continue;
    }
    if (Special.find(byte) != std::string_view::npos) text_ += '\\';
    text_ += byte;
  }
}

void TkWriter::writeNumber(TermWord number) {
  if (qx_isFloat(number)) {
    char digits[32];
    // %g keeps six significant digits, so 0.1234567 goes out as 0.123457.
    text_.append(digits, std::snprintf(digits, sizeof digits, "%g", qx_floatValue(number)));
    return;
  }
  std::string digits = qx_numberText(number);
  if (digits[0] == '~') digits[0] = '-';
  text_ += digits;
}

BuiltinStatus TkWriter::writeVirtualString(TermWord virtualString, Quoting quoting) {
  VirtualStringParts parts(virtualString);
  std::string bytes;
  while (const TermWord part = parts.next()) {
    if (qx_isNumber(part)) {
      writeNumber(part);
      continue;
    }
    bytes.clear();
    QX_TRY(requireTickleShape(qx_readVirtualString(part, &bytes, ZeroCodes::Accept)));
    quoting == Quoting::On ? writeQuoted(bytes) : writeText(bytes);
  }
  return parts.isCyclic() ? raiseNoTickle() : StatusProceed;
}

BuiltinStatus TkWriter::writeWord(TermWord virtualString) {
  const size_t start = text_.size();
  QX_TRY(writeVirtualString(virtualString, Quoting::On));
  // An empty word would vanish between its blanks and shift the words behind it.
  if (text_.size() == start) text_ += EmptyWord;
  return StatusProceed;
}

BuiltinStatus TkWriter::writeWidget(ObjectRecord* widget) {
  const TermWord name = widget->feature(marks_.nameFeature);
  if (!name) return raiseNoTickle();
  // Closing a widget puts the mark in place of its name, so this check must come before the name
  // is written.
  if (qx_follow(name) == marks_.closedMark) {
    return raiseException(atoms::system, atoms::tk, "alreadyClosed", {widget->term()});
  }
  return writeVs(name);
}

BuiltinStatus TkWriter::writeColour(RecordView colour) {
  constexpr char Hex[] = "0123456789abcdef";
  text_ += '#';
  for (uint32_t index = 0; index < colour.width(); ++index) {
    const TermWord level = qx_follow(colour[index]);
    if (qx_isRef(level)) return qx_suspendOn(level);
    if (!qx_isCharCode(level)) return raiseNoTickle();
    // Levels 255, 128 and 0 give #ff8000. A level above 255 would index past the table, hence the
    // check before.
    text_ += {Hex[qx_smallIntValue(level) / 16], Hex[qx_smallIntValue(level) % 16]};
  }
  return StatusProceed;
}

BuiltinStatus TkWriter::beginTerm(TermWord term) {
  term = qx_follow(term);
  if (qx_isRef(term)) return qx_suspendOn(term);
  // A pair is taken for a string here; a list of words has to be wrapped in the label b.
  if (qx_isNumber(term) || qx_isAtom(term) || qx_isPair(term) || qx_isTuple(term, atoms::hash))
    return writeWord(term);
  if (qx_isProperRecord(term)) return beginRecord(RecordView(term));
  if (ObjectRecord* widget = qx_as<ObjectRecord>(term)) return writeWidget(widget);
  if (qx_isBool(term)) text_ += term == names::true_ ? '1' : '0';
  return qx_isBool(term) || term == names::unit ? StatusProceed : raiseNoTickle();
}

BuiltinStatus TkWriter::beginRecord(RecordView record) {
  const TermWord label = record.label();
  if (!qx_isAtom(label) || label == atoms::hash || label == atoms::cons) return raiseNoTickle();
  const bool isTuple = record.arity().isTuple();
  const auto isTupleOf = [&](uint32_t width) { return isTuple && record.width() == width; };
  switch (joinerOf(label)) {
    case Words: return beginFields(record, 0);
    case Command: return beginFields(record, 0, "[", "]");
    case Braced: return beginFields(record, 0, "{", "}");
    case Quoted: return beginFields(record, 0, "\"", "\"");
    case Path:
      QX_TRY(beginFields(record, 0, "{", record.width() == 1 ? ".}" : "}"));
      // This marks the sequence just pushed. p(a b) gives {a.b}; p(a) has no second field to put a
      // dot before, so its closer supplies the dot and it gives {a.}.
      open_.back().dotAfterFirst = true;
      return StatusProceed;
    case Verbatim: return isTupleOf(1) ? writeVs(record[0]) : raiseNoTickle();
    case WordList: return isTupleOf(1) ? beginList(record[0], ' ') : raiseNoTickle();
    case Colour: return isTupleOf(3) ? writeColour(record) : raiseNoTickle();
    case Message: {
      // With named features, d is an ordinary label. As a tuple it takes one message, whose fields
      // are written without their label.
      if (!isTuple) break;
      if (record.width() != 1) return raiseNoTickle();
      const TermWord message = qx_follow(record[0]);
      if (qx_isRef(message)) return qx_suspendOn(message);
      return isMessage(message) ? beginFields(RecordView(message), 0) : raiseNoTickle();
    }
    default: break;
  }
  // button(text:hi) gives the label, the opener's blank and then the field: button -text hi. An
  // empty label becomes a pair of quotes on a record that is no tuple, and leaves nothing on a
  // tuple.
  const size_t start = text_.size();
  qx_appendSimpleText(text_, label);
  if (!isTuple && text_.size() == start) text_ += EmptyWord;
  return beginFields(record, 0, " ");
}

BuiltinStatus TkWriter::beginFields(RecordView record, uint32_t first, const char* opener,
                                    const char* closer) {
  text_ += opener;
  // A restOfList of 0 tells step that the items are fields and not list elements.
  return beginSequence({.whole = record.term(),
                        .restOfList = 0,
                        .first = first,
                        .next = first,
                        .end = record.width(),
                        .closer = closer});
}

BuiltinStatus TkWriter::beginField(RecordView record, uint32_t index) {
  const TermWord feature = record.arity().featureAt(index);
  if (qx_isName(feature)) return raiseNoTickle();
  if (qx_isAtom(feature)) {
    text_ += '-';
    qx_appendSimpleText(text_, feature);
    text_ += ' ';
  }
  return beginTerm(record[index]);
}

BuiltinStatus TkWriter::beginList(TermWord list, char separator) {
  list = qx_follow(list);
  // What is wrong with the end of the list is reported when the writer gets there.
  const uint32_t length = qx_checkList(list).length;
  return beginSequence(
      {.whole = list, .restOfList = list, .first = 0, .next = 0, .end = length, .separator = separator});
}

// Only sequences still open are compared, so a term that occurs twice side by side is no cycle.
// With 4 to 7 open, the new one is checked against the fourth, which keeps the cost at one
// comparison for each push.
BuiltinStatus TkWriter::beginSequence(const Sequence& sequence) {
  // In a cycle the open sequences repeat for ever, so they meet the one at their last power of two again.
  if (!open_.empty() && open_[std::bit_floor(open_.size()) - 1].whole == sequence.whole)
    return raiseNoTickle();
  open_.push_back(sequence);
  return StatusProceed;
}

// Begins the next item of the innermost sequence, or closes it.
BuiltinStatus TkWriter::step() {
  Sequence& sequence = open_.back();
  // A copy, because pop_back destroys the sequence before the end of the list is judged.
  const TermWord list = sequence.restOfList;
  if (sequence.next >= sequence.end) {
    text_ += sequence.closer;
    open_.pop_back();
    if (!list || list == atoms::nil) return StatusProceed;
    return qx_isRef(list) ? qx_suspendOn(list) : raiseNoTickle();
  }
  const uint32_t index = sequence.next++;
  // The first item written gets no separator, even if it is not field 0: when first is 1,
  // separators start at index 2.
  if (index > sequence.first) text_ += sequence.dotAfterFirst && index == 1 ? '.' : sequence.separator;
  if (!list) return beginField(RecordView(sequence.whole), index);
  // Stored before beginTerm, whose push may move the sequences and leave this reference dangling.
  sequence.restOfList = qx_follow(qx_tail(list));
  return beginTerm(qx_head(list));
}

BuiltinStatus TkWriter::finish() {
  while (!open_.empty()) QX_TRY(step());
  return StatusProceed;
}

BuiltinStatus TkWriter::writeTerm(TermWord term) {
  QX_TRY(beginTerm(term));
  return finish();
}

BuiltinStatus TkWriter::writeList(TermWord list, char separator) {
  QX_TRY(beginList(list, separator));
  return finish();
}

BuiltinStatus TkWriter::writeMessage(RecordView message, uint32_t first) {
  QX_TRY(beginFields(message, first));
  return finish();
}

BuiltinStatus TkWriter::writeField(RecordView record, uint32_t index) {
  QX_TRY(beginField(record, index));
  return finish();
}

BuiltinStatus TkWriter::writeFiltered(TermWord term, TermWord filter) {
  term = qx_follow(term);
  if (!isMessage(term)) return raiseNoTickle();
  const RecordView record(term);
  uint32_t index = 0;
  ListElements excluded(filter);
  // Fields and filter are merged in one pass, so the filter must be in feature order too. With
  // fields a, b, d and filter b, c: a is written, b is skipped along with its entry, c is passed
  // over as it comes before d, and writeMessage writes the rest from d.
  for (int left = qx_checkList(filter).length; left > 0 && index < record.width();) {
    const TermWord feature = record.arity().featureAt(index);
    if (qx_isName(feature)) return raiseNoTickle();
    const int order = qx_isFeature(*excluded) ? featureCmp(feature, *excluded) : 0;
    if (order < 0) {
      QX_TRY(writeField(record, index));
      text_ += ' ';
    }
    if (order <= 0) ++index;
    if (order >= 0) ++excluded, --left;
  }
  return writeMessage(record, index);
}

Expected<TermWord> TkWriter::writeReturnRest(RecordView message) {
  // Integers come first in the feature order.
  uint32_t positional = 0;
  while (positional < message.width() && qx_isInt(message.arity().featureAt(positional))) ++positional;
  // The first positional field is left to the caller and the last is returned, so they have to be
  // different fields.
  if (positional < 2) return raiseNoTickle();
  for (uint32_t index = 1; index < message.width(); ++index) {
    // In m(a b R x:1) three fields are positional: b and x are written, each behind a blank, and R
    // is returned.
    if (index == positional - 1) continue;
    text_ += ' ';
    QX_TRY(writeField(message, index));
  }
  return message[positional - 1];
}
