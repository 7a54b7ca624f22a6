#include "qxflex/code_writer.h"

#include <algorithm>
#include <utility>

#include "qxflex/text.h"

namespace qxflex {

void CodeWriter::define(const std::string& name, int value) {
  write(format("#define %s %d\n", name.c_str(), value));
}

void CodeWriter::userCode(const Code& code) {
  if (code.text.empty()) return;
  lineDirective(code.where);
  write(code.text);
  if (!code.text.ends_with('\n')) write("\n");
  resumeOwnLines();
}

void CodeWriter::countLines() {
  countedLines_ += static_cast<int>(std::count(text_.begin() + countedLength_, text_.end(), '\n'));
  countedLength_ = text_.size();
}

std::string CodeWriter::take() {
  countLines();
  countedLength_ = 0;
  return std::exchange(text_, {});
}

void CodeWriter::resumeOwnLines() {
  countLines();
  // The directive takes a line itself, and names the one after it.
  lineDirective({options_.generatedName(), countedLines_ + 2});
}

void CodeWriter::lineDirective(const Location& where) {
  constexpr size_t MaxFileNameLength = 2045;
  if (!options_.lineDirectives) return;
  std::string escaped;
  for (char c : where.file.substr(0, MaxFileNameLength)) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c == '\n' || c == '\r' ? readable(c) : std::string(1, c);
  }
  write(format("#line %d \"%s\"\n", where.line, escaped.c_str()));
}

}  // namespace qxflex
