/*
 * Flattens a virtual string into characters for the host, part by part, until it ends, meets an
 * unbound variable or reaches the limit. appendPart adds one part and, when it has to stop,
 * records the stopper and what is left of that part; vsToBuffer then puts the parts not yet
 * visited behind it. osText needs the whole text, so it turns an early stop into a suspension or
 * an exception.
 */
#include "modules/os_text.h"

#include <algorithm>

#include "builtins/packed_strings.h"
#include "terms/virtual_string.h"

namespace {

BuiltinStatus raiseNoVirtualString() { return raiseTypeError(NoArgument, "VirtualString"); }

// Appends what fits, and gives what does not.
std::string_view appendUpToLimit(std::string& text, std::string_view piece) {
  // The text must not be longer than the limit already, or the subtraction would wrap. With 16380
  // characters there and a piece of 10, 4 are taken and 6 given back.
  const size_t taken = std::min(piece.size(), MaxOsText - text.size());
  text += piece.substr(0, taken);
  return piece.substr(taken);
}

// Also takes an unbound variable, which stops the conversion like an unbound tail.
bool appendString(ConvertedText& result, TermWord list) {
  for (; qx_isPair(list); list = qx_follow(qx_tail(list))) {
    const TermWord head = qx_follow(qx_head(list));
    if (result.text.size() == MaxOsText || qx_isRef(head)) {
      result.stopper = head;
      // The pair is kept with its head, which has not been taken, so the next conversion starts at
      // that element.
      result.rest = list;
      return true;
    }
    if (!qx_isCharCode(head)) return false;
    result.text += static_cast<char>(qx_smallIntValue(head));
  }
  if (qx_isRef(list)) result.stopper = result.rest = list;
  return qx_isRef(list) || list == atoms::nil;
}

bool appendPart(ConvertedText& result, TermWord part) {
  if (qx_isExtension(part, ByteStringKind)) {
    const std::string_view left =
        appendUpToLimit(result.text, static_cast<ByteData*>(qx_extension(part))->bytes());
    if (!left.empty()) result.stopper = result.rest = makeByteString(left);
    return true;
  }
  std::string text;
  if (!qx_appendSimpleText(text, part)) return appendString(result, part);
  // Only in numbers: a tilde in an atom is text and stays.
  if (qx_isNumber(part)) std::replace(text.begin(), text.end(), '~', '-');
  const std::string_view left = appendUpToLimit(result.text, text);
  if (!left.empty()) result.stopper = result.rest = qx_makeString(left);
  return true;
}

// `later` is a '#'-tuple, or the bare atom when nothing comes later.
TermWord prepend(TermWord first, TermWord later) {
  // The result stays flat: b before c#d gives b#c#d.
  const RecordView others(later);
  if (others.width() == 0) return first;
  std::vector<TermWord> parts{first};
  for (uint32_t index = 0; index < others.width(); ++index) parts.push_back(others[index]);
  return qx_makeTuple(atoms::hash, parts);
}

}  // namespace

Expected<ConvertedText> vsToBuffer(TermWord virtualString) {
  ConvertedText result;
  VirtualStringParts parts(virtualString);
  while (const TermWord part = parts.next()) {
    if (!appendPart(result, part)) return raiseNoVirtualString();
    if (result.isComplete()) continue;
    result.rest = prepend(result.rest, parts.rest());
    return result;
  }
  if (parts.isCyclic()) return raiseNoVirtualString();
  return result;
}

Expected<std::string> osText(TermWord virtualString) {
  QX_EXPECT(converted, vsToBuffer(virtualString));
  // This comes before the suspension, so a zero in the characters known so far is refused without
  // waiting for the rest.
  if (converted.text.find('\0') != std::string::npos) return raiseNoVirtualString();
  if (converted.isComplete()) return converted.text;
  return qx_isRef(converted.stopper) ? qx_suspendOn(converted.stopper) : raiseTextTooLong();
}

BuiltinStatus raiseLimit(const char* text) {
  return raiseException(atoms::system, atoms::system, "limitInternal", {qx_makeString(text)});
}
