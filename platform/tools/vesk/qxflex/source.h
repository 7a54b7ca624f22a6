// The input of a run: the rule files of the command line joined into one text, in which every line
// ends in a single newline, and the way back from an offset in that text to a file and a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qxflex/diagnostics.h"

namespace qxflex {

class Source {
 public:
  void append(std::string fileName, std::string_view contents);

  std::string_view text() const { return text_; }

  // The end of the text counts as part of the last line. There must be at least one file.
  Location locate(size_t offset) const;

 private:
  struct File {
    std::string name;
    size_t firstLine;
  };

  std::string text_;
  std::vector<size_t> lineStarts_;
  std::vector<File> files_;
};

}  // namespace qxflex
