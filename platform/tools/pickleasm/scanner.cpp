#include "pickleasm/scanner.h"

#include <charconv>
#include <utility>

#include "pickleasm/pickleasm.h"

namespace {

bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void PickleScanner::asmError(std::string message) const {
  throw AsmError{line_, column_, std::move(message)};
}

int PickleScanner::take() {
  int c = EndOfInput;
  if (!rest_.empty()) {
    c = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
  }
  if (c == '\n') {
    ++line_;
    column_ = 0;
  }
  ++column_;
  return c;
}

std::optional<char> PickleScanner::itemLetter() {
  int letter = take();
  while (isBlank(letter)) letter = take();
  if (letter == EndOfInput) return std::nullopt;
  take();
  return static_cast<char>(letter);
}

std::string PickleScanner::restOfLine() {
  std::string text;
  for (int c = take(); c != '\n' && c != EndOfInput; c = take()) text += static_cast<char>(c);
  return text;
}

// As with scanf's "%u", blanks may come first and a minus sign gives the two's complement. A number does not
// advance the position that errors name.
uint32_t PickleScanner::number() {
  while (!rest_.empty() && isBlank(rest_.front())) rest_.remove_prefix(1);
  const bool negative = rest_.starts_with('-');
  if (negative || rest_.starts_with('+')) rest_.remove_prefix(1);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
  if (error != std::errc{})
    asmError(error == std::errc::invalid_argument ? "number expected" : "number too large");
  rest_.remove_prefix(end - rest_.data());
  return negative ? -value : value;
}

std::string PickleScanner::string() {
  int c = take();
  if (c == '\'') return quotedString();
  std::string word;
  for (; c != EndOfInput && isTextWordCharacter(c); c = take()) word += static_cast<char>(c);
  if (word.empty()) asmError("string expected");
  if (c != EndOfInput && !isBlank(c)) asmError("illegal character in string");
  return word;
}

int PickleScanner::takeInString() {
  const int c = take();
  if (c == EndOfInput) asmError("end-of-file in string");
  if (c == 0) asmError("illegal character in string");
  return c;
}

std::string PickleScanner::quotedString() {
  std::string text;
  for (int c = takeInString(); c != '\''; c = takeInString())
    text += c == '\\' ? escape() : static_cast<char>(c);
  return text;
}

char PickleScanner::escape() {
  constexpr std::string_view Verbatim = "\"&'\\`";
  const char c = static_cast<char>(takeInString());
  if (Verbatim.find(c) != Verbatim.npos) return c;
  if (const size_t control = ControlEscapes.find(c); control != ControlEscapes.npos) {
    return static_cast<char>(FirstControlEscape + control);
  }
  if (c >= '0' && c <= '7') return characterCode({c}, 3, 8, "octal");
  if (c == 'x') return characterCode({}, 2, 16, "hexadecimal");
  asmError("illegal character in string");
}

char PickleScanner::characterCode(std::string digits, size_t length, int base, const char* notation) {
  while (digits.size() < length) digits += static_cast<char>(takeInString());
  uint8_t code = 0;
  const char* end = digits.data() + length;
  if (std::from_chars(digits.data(), end, code, base).ptr != end || code == 0) {
    asmError(std::string("illegal number in ") + notation + " notation");
  }
  return static_cast<char>(code);
}
