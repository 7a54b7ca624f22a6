// The language's characters, which are ISO 8859-1 whatever the C library's locale says.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

constexpr bool isControlChar(uint8_t c) { return c < 32 || c == 127; }
constexpr bool isSpaceChar(uint8_t c) { return (c >= 9 && c <= 13) || c == ' ' || c == 160; }
constexpr bool isDigitChar(uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool isHexDigitChar(uint8_t c) {
  return isDigitChar(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool isUpperChar(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 222 && c != 215); }
constexpr bool isLowerChar(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 223 && c != 247); }
constexpr bool isAlphaChar(uint8_t c) { return isUpperChar(c) || isLowerChar(c); }
constexpr bool isAlNumChar(uint8_t c) { return isAlphaChar(c) || isDigitChar(c); }
constexpr bool isGraphChar(uint8_t c) { return (c > ' ' && c < 127) || c > 160; }
constexpr bool isPunctChar(uint8_t c) { return isGraphChar(c) && !isAlNumChar(c); }
constexpr bool isPrintChar(uint8_t c) { return isGraphChar(c) || c == ' ' || c == 160; }

constexpr uint8_t toLowerChar(uint8_t c) { return isUpperChar(c) ? c + 32 : c; }

// The sharp s and the y with diaeresis have no capital here.
constexpr uint8_t toUpperChar(uint8_t c) { return isLowerChar(c) && c != 223 && c != 255 ? c - 32 : c; }

inline std::string& qx_replaceChar(std::string& text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

inline std::string& qx_removeChar(std::string& text, char character) {
  std::erase(text, character);
  return text;
}
