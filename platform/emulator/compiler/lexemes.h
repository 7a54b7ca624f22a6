// The shapes of the source language's lexemes. Each function looks at the beginning of a text and
// keeps no state; a length of 0 means that the text does not begin with such a lexeme.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/characters.h"

using CharacterClass = bool (*)(uint8_t);

constexpr bool isOctalDigitChar(uint8_t c) { return c >= '0' && c <= '7'; }
constexpr bool isIdentifierChar(uint8_t c) { return isAlNumChar(c) || c == '_'; }

// A question mark is a blank: programs put it in front of output arguments, for the reader alone.
constexpr bool isBlank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '?';
}

// Where the run of characters of one class that begins at `from` ends.
inline size_t endOfRun(std::string_view text, CharacterClass belongs, size_t from = 0) {
  while (from < text.size() && belongs(text[from])) ++from;
  return from;
}

struct NumberLexeme {
  size_t length = 0;
  bool isFloat = false;
};
NumberLexeme matchNumber(std::string_view text);

// The characters that a quoted form or an escape stands for.
struct Unescaped {
  size_t length = 0;  // In the source, quotes included.
  std::string characters;
  bool isLegal = true;                   // Every backslash began an escape.
  std::vector<const char*> rangeErrors;  // A message for each escape whose value is no character.
};

// Adds the escape at the beginning of `text`, which is a backslash, to `result`; false if it is none.
bool unescapeOne(std::string_view text, Unescaped& result);

// From the quote with which `text` begins to the next like it that no backslash protects.
Unescaped matchQuoted(std::string_view text);

// A regular expression in angle brackets, both of which count.
size_t matchRegex(std::string_view text);

// The argument of \insert and \line, with its quotes if it has any.
size_t matchFileName(std::string_view text);
