// The input of a run: the rule files of the command line joined into one text, in which every line
// ends in a single newline, and the way back from an offset in that text to a file and a line.
//
// A file that cannot be opened ends the input. Unless it is the first, that is an error only once the
// text before it has been read, as if each file were opened when the one before it ends.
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

  // The file behind the text that could not be opened, or empty.
  void endWithUnopenable(std::string fileName) { unopenable_ = std::move(fileName); }
  const std::string& unopenable() const { return unopenable_; }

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
  std::string unopenable_;
};

}  // namespace qxflex
