// The lexical level of the text form: item letters, strings, numbers and comments, and the position that an
// error names. Every failure throws an AsmError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class PickleScanner {
 public:
  explicit PickleScanner(std::string_view text) : rest_(text) {}

  // Takes an item's letter and the one separator after it, whatever that is. Nothing at the end of the input.
  std::optional<char> itemLetter();

  std::string string();
  uint32_t number();
  std::string restOfLine();

  [[noreturn]] void asmError(std::string message) const;

 private:
  static constexpr int EndOfInput = -1;

  int take();
  int takeInString();
  std::string quotedString();
  char escape();
  char characterCode(std::string digits, size_t length, int base, const char* notation);

  std::string_view rest_;
  int line_ = 1;
  int column_ = 0;
};
