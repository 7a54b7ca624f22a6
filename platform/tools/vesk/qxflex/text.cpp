/*
 * Formats text in two passes, the first of which only measures its length, and makes control
 * characters visible.
 */
#include "qxflex/text.h"

#include <cstdarg>
#include <cstdio>

namespace qxflex {

std::string format(const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  std::string text(std::vsnprintf(nullptr, 0, pattern, arguments), '\0');
  va_end(arguments);

  // The first pass has used up the list, so it must be started again.
  va_start(arguments, pattern);
  // The extra byte is the terminator, written over the string's own.
  std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
  va_end(arguments);
  return text;
}

std::string readable(int character) {
  switch (character) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case '\a': return "\\a";
    case '\v': return "\\v";
    default: return format(character >= ' ' && character <= '~' ? "%c" : "\\%.3o", character);
  }
}

}  // namespace qxflex
