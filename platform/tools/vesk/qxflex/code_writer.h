// Collects the text of the scanner, and keeps its #line directives true.
#pragma once

#include <string>
#include <string_view>

#include "qxflex/rule_file.h"

namespace qxflex {

class CodeWriter {
 public:
  explicit CodeWriter(const Options& options) : options_(options) {}

  void write(std::string_view text) { text_ += text; }
  void line(std::string_view text) { text_.append(text) += '\n'; }

  // A line of a function body, indented by `depth` levels.
  void line(int depth, std::string_view text) { text_.append(4 * depth, ' ').append(text) += '\n'; }

  void define(const std::string& name, int value);

  // Copies code from the rule file, so that a compiler reports its faults where they were written.
  void userCode(const Code& code);

  // These tell a compiler that what follows belongs to another file, or to the generated one.
  void lineDirective(const Location& where);
  void resumeOwnLines();

  // Hands over what has been written since the last time. Lines go on being counted from there.
  std::string take();

 private:
  void countLines();

  const Options& options_;
  std::string text_;
  size_t countedLength_ = 0;
  int countedLines_ = 0;
};

}  // namespace qxflex
