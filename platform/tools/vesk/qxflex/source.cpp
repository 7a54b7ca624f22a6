/*
 * Joins the files into one text, noting where lines and files start, so that binary searches can
 * lead an offset back.
 */
#include "qxflex/source.h"

#include <algorithm>

#include "qxflex/cursor.h"

namespace qxflex {

void Source::append(std::string fileName, std::string_view contents) {
  files_.push_back({std::move(fileName), lineStarts_.size()});
  for (Cursor cursor(contents); !cursor.atEnd();) {
    std::string_view line = cursor.takeLine();
    if (line.ends_with('\r')) line.remove_suffix(1);
    lineStarts_.push_back(text_.size());
    text_.append(line) += '\n';
  }
}

Location Source::locate(size_t offset) const {
  if (lineStarts_.empty()) return {files_.back().name, 1};
  const size_t line = std::ranges::upper_bound(lineStarts_, offset) - lineStarts_.begin() - 1;
  // The last file that starts no later than this line. An empty file shares its first line with
  // the next one and is passed over.
  const File& file = std::ranges::upper_bound(files_, line, {}, &File::firstLine)[-1];
  return {file.name, static_cast<int>(line - file.firstLine) + 1};
}

}  // namespace qxflex
