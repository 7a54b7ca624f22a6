/*
 * Each located message becomes one line, written in a single call that does nothing without a
 * stream. A syntax error also sets a flag, which nothing here clears, so that reading can go on
 * and the run fail afterwards.
 */
#include "qxflex/diagnostics.h"

#include "qxflex/text.h"

namespace qxflex {

void Diagnostics::syntaxError(const Location& where, std::string_view message) {
  sawSyntaxError_ = true;
  lineError(where, message);
}

void Diagnostics::lineError(const Location& where, std::string_view message) {
  writeLocated('E', where, cutErrorMessage(message));
}

void Diagnostics::lineWarning(const Location& where, std::string_view message) {
  // Unlike error messages, warnings are not cut to a maximum length.
  if (showWarnings_) writeLocated('W', where, message);
}

void Diagnostics::write(std::string_view text) {
  if (stream_) std::fwrite(text.data(), 1, text.size(), stream_);
}

void Diagnostics::writeLocated(char letter, const Location& where, std::string_view message) {
  write(format("%c:%s:%d: ", letter, where.file.c_str(), where.line).append(message) + '\n');
}

}  // namespace qxflex
