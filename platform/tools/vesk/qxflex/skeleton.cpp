/*
 * Splits the skeleton text at its "%%" marks into parts, keeping only the lines meant for the
 * chosen language.
 */
#include "qxflex/skeleton.h"

#include "qxflex/cursor.h"

namespace qxflex {

Skeleton parseSkeleton(std::string_view text, bool cxx) {
  Skeleton skeleton{.parts = std::vector<std::string>(1)};
  std::vector<std::string>& parts = skeleton.parts;
  bool wanted = true;
  for (Cursor cursor(text); !cursor.atEnd();) {
    const std::string_view line = cursor.takeLine();
    if (line.starts_with("%%")) {
      parts.emplace_back();
    } else if (line.starts_with("%-") || line.starts_with("%+") || line.starts_with("%*")) {
      // For C++, "%-" stops the copying and "%+" or "%*" resumes it; a "%%" in between changes
      // nothing.
      wanted = line[1] != (cxx ? '-' : '+');
    } else if (line.starts_with('%')) {
      skeleton.endsInBadLine = true;
      break;
    } else if (wanted) {
      parts.back().append(line) += '\n';
    }
  }
  return skeleton;
}

}  // namespace qxflex
