// The C interface: terms as C text. Each conversion owns one buffer, which its next call overwrites. None
// fails: a bad part is reported, and the text is what could be converted.

#include <cstring>

#include "include/qx.h"
#include "support/diagnostics.h"
#include "terms/printer.h"
#include "terms/virtual_string.h"

namespace {

void appendString(std::string& text, TermWord string, bool (*isCode)(TermWord)) {
  const ListShape shape = qx_checkList(string, isCode);
  TermWord rest = qx_deref(string);
  for (int passed = 0; passed < shape.length; ++passed, rest = qx_deref(qx_tail(rest))) {
    text += static_cast<char>(qx_smallIntValue(qx_deref(qx_head(rest))));
  }
  if (shape.isProper()) return;

  const std::string whole = qx_termToCString(string);
  const TermWord element = qx_isPair(rest) ? qx_follow(qx_head(rest)) : 0;
  if (!element || isCode(element)) {
    qx_printMessage("no string %s\n", whole.c_str());
  } else if (qx_isSmallInt(element)) {
    qx_printMessage("no small int %d in string %s\n", qx_smallIntValue(element), whole.c_str());
  } else {
    qx_printMessage("no small int %s in string %s\n", qx_termToCString(element), whole.c_str());
  }
}

void warnOfNoVirtualString(TermWord term) { QX_warning("no virtual string: %s", qx_termToCString(term)); }

const char* handOut(const char* text, size_t size, int* length) {
  if (length) *length = static_cast<int>(size);
  return text;
}

}  // namespace

const char* QX_atomToC(TermWord literal) { return qx_literalPrintName(qx_deref(literal)); }

TermWord QX_string(const char* text) { return qx_makeString(text ? text : ""); }

const char* QX_stringToC(TermWord string, int* length) {
  static std::string buffer;
  buffer.clear();
  appendString(buffer, string, qx_isNonZeroCharCode);
  return handOut(buffer.c_str(), buffer.size(), length);
}

const char* QX_virtualStringToC(TermWord virtualString, int* length) {
  static std::string buffer;
  buffer.clear();
  VirtualStringParts parts(virtualString);
  while (const TermWord part = parts.next()) {
    if (qx_isPair(part)) {
      appendString(buffer, part, qx_isCharCode);
    } else if (!qx_appendSimpleText(buffer, qx_deref(part))) {
      warnOfNoVirtualString(part);
    }
  }
  if (parts.isCyclic()) warnOfNoVirtualString(virtualString);
  return handOut(buffer.c_str(), buffer.size(), length);
}

// An atom costs no copy here, but nil is then three letters instead of the empty string.
const char* QX_vsToC(TermWord virtualString, int* length) {
  if (!QX_isAtom(virtualString)) return QX_virtualStringToC(virtualString, length);
  const char* printName = QX_atomToC(virtualString);
  return handOut(printName, std::strlen(printName), length);
}

const char* QX_toC(TermWord term, int depth, int width) { return qx_termToCString(term, depth, width); }

int QX_termGetSize(TermWord term, int depth, int width) {
  return static_cast<int>(qx_termTextSize(term, depth, width));
}
