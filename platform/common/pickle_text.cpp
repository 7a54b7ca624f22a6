/*
 * Writes one item as separator, letter, colon and value, such as " I:5". A value made only of word
 * characters goes out bare; another is put in single quotes and escaped character by character.
 * The text of a comment is copied unchanged.
 */
#include "common/pickle_text.h"

#include <algorithm>
#include <cstdio>

namespace {

void appendEscaped(std::string& out, unsigned char c) {
  if (c == '\'' || c == '\\') {
    out += {'\\', static_cast<char>(c)};
  } else if (c >= FirstControlEscape && c < FirstControlEscape + ControlEscapes.size()) {
    out += {'\\', ControlEscapes[c - FirstControlEscape]};
  } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    // Room for the backslash, three digits and the terminator. The fixed width keeps a digit that
    // follows apart from the escape: code 27 gives \033.
    char octal[sizeof "\\377"];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    out += octal;
  } else {
    out += static_cast<char>(c);
  }
}

void appendString(std::string& out, std::string_view text) {
  // An empty value needs the explicit test, since all_of holds for it and nothing would follow the
  // colon.
  if (!text.empty() && std::ranges::all_of(text, isTextWordCharacter)) {
    out += text;
    return;
  }
  out += '\'';
  for (const char c : text) appendEscaped(out, c);
  out += '\'';
}

}  // namespace

bool isTextWordCharacter(unsigned char c) {
  constexpr unsigned char Times = 0xD7, Divide = 0xF7;
  if (c >= 0xC0) return c != Times && c != Divide;
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string formatTextItem(TextItem item, std::string_view value) {
  const bool startsLine = item == TextItem::Instruction || item == TextItem::LabelDefinition;
  std::string out{startsLine ? '\n' : ' ', static_cast<char>(item), ':'};
  if (item == TextItem::Comment) {
    out.append(value).push_back('\n');
  } else if (item != TextItem::CodeStart && item != TextItem::CodeEnd) {
    appendString(out, value);
  }
  return out;
}
