#include "compiler/lexemes.h"

#include <charconv>
#include <optional>

namespace {

constexpr int MaxCharacter = 255;

bool isBinaryDigitChar(uint8_t c) { return c == '0' || c == '1'; }
bool isFileNameChar(uint8_t c) { return isIdentifierChar(c) || c == '-' || c == '.' || c == '/' || c == '~'; }

bool isAnyOf(std::string_view text, size_t at, std::string_view characters) {
  return at < text.size() && characters.find(text[at]) != characters.npos;
}

// The end of the digits at `from`, or `otherwise` when there are none.
size_t endOfDigits(std::string_view text, CharacterClass isDigit, size_t from, size_t otherwise) {
  const size_t end = endOfRun(text, isDigit, from);
  return end > from ? end : otherwise;
}

size_t endOfInteger(std::string_view text, size_t first) {
  const size_t second = first + 1;
  if (text[first] != '0') return endOfRun(text, isDigitChar, second);
  if (isAnyOf(text, second, "xX")) return endOfDigits(text, isHexDigitChar, second + 1, second);
  if (isAnyOf(text, second, "bB")) return endOfDigits(text, isBinaryDigitChar, second + 1, second);
  return endOfRun(text, isOctalDigitChar, second);
}

size_t endOfFloat(std::string_view text, size_t point) {
  const size_t end = endOfRun(text, isDigitChar, point + 1);
  if (!isAnyOf(text, end, "eE")) return end;
  return endOfDigits(text, isDigitChar, end + (isAnyOf(text, end + 1, "~") ? 2 : 1), end);
}

// The value of the first `count` characters of `text`, if all of them are digits of the base.
std::optional<unsigned> valueOfDigits(std::string_view text, size_t count, int base) {
  if (text.size() < count) return std::nullopt;
  unsigned value = 0;
  const char* end = text.data() + count;
  if (std::from_chars(text.data(), end, value, base).ptr != end) return std::nullopt;
  return value;
}

// Just past the first `closer` from `at` on that no backslash protects, or 0.
size_t endOfProtected(std::string_view text, size_t at, char closer) {
  for (; at < text.size(); at += text[at] == '\\' ? 2 : 1) {
    if (text[at] == closer) return at + 1;
  }
  return 0;
}

// Just past the bracket expression that opens at `at`, or 0. A closing bracket is a member when it
// comes first, and a named class such as [:alpha:] has one of its own.
size_t endOfBracketExpression(std::string_view text, size_t at) {
  at += isAnyOf(text, at + 1, "^") ? 2 : 1;
  if (isAnyOf(text, at, "]")) ++at;
  for (; at < text.size(); at += text[at] == '\\' ? 2 : 1) {
    if (text[at] == ']') return at + 1;
    if (!text.substr(at).starts_with("[:")) continue;
    const size_t endOfName = endOfRun(text, isAlphaChar, at + 2);
    if (text.substr(endOfName).starts_with(":]")) at = endOfName + 1;
  }
  return 0;
}

}  // namespace

NumberLexeme matchNumber(std::string_view text) {
  const size_t first = text.starts_with('~') ? 1 : 0;
  const size_t point = endOfRun(text, isDigitChar, first);
  if (point == first) return {};
  const size_t integer = endOfInteger(text, first);
  // In f(1...) the dots leave the record open; they do not make a float.
  if (!isAnyOf(text, point, ".") || text.substr(integer).starts_with("...")) return {integer, false};
  return {endOfFloat(text, point), true};
}

bool unescapeOne(std::string_view text, Unescaped& result) {
  constexpr std::string_view Names = "\"&'\\`abfnrtv";
  constexpr std::string_view Meanings = "\"&'\\`\a\b\f\n\r\t\v";
  constexpr size_t NumericLength = 4;

  if (isAnyOf(text, 1, Names)) {
    result.characters += Meanings[Names.find(text[1])];
    result.length += 2;
    return true;
  }
  const bool isHex = isAnyOf(text, 1, "xX");
  const auto value = isHex ? valueOfDigits(text.substr(2), 2, 16) : valueOfDigits(text.substr(1), 3, 8);
  if (!value) return false;
  if (*value == 0 || *value > MaxCharacter) {
    result.rangeErrors.push_back(isHex ? "character in hexadecimal notation =< 0"
                                       : "character in octal notation =< 0 or >= 256");
  }
  result.characters += static_cast<char>(*value);
  result.length += NumericLength;
  return true;
}

Unescaped matchQuoted(std::string_view text) {
  Unescaped result;
  const size_t end = endOfProtected(text, 1, text[0]);
  if (end == 0) return result;
  result.length = 1;
  while (result.isLegal && result.length < end - 1) {
    if (text[result.length] == '\\') {
      result.isLegal = unescapeOne(text.substr(result.length), result);
    } else {
      result.characters += text[result.length++];
    }
  }
  result.length = end;
  return result;
}

size_t matchRegex(std::string_view text) {
  if (!text.starts_with('<')) return 0;
  for (size_t at = 1; at != 0 && at < text.size();) {
    switch (text[at]) {
      case '>': return at + 1;
      case '<':
      case ']':
      case '\n': return 0;
      case '\\': at = isAnyOf(text, at + 1, "\n") ? 0 : at + 2; break;
      case '"': at = endOfProtected(text, at + 1, '"'); break;
      case '[': at = endOfBracketExpression(text, at); break;
      default: ++at;
    }
  }
  return 0;
}

size_t matchFileName(std::string_view text) {
  if (!text.starts_with('\'')) {
    return endOfRun(text, isFileNameChar);
  }
  // A quote may be part of the name, so the last one closes it.
  const size_t end = endOfRun(text, [](uint8_t c) { return c > '!'; });
  const size_t closer = text.substr(0, end).rfind('\'');
  return closer >= 2 ? closer + 1 : 0;
}
