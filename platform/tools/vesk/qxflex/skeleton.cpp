#include "qxflex/skeleton.h"

#include "qxflex/cursor.h"
#include "qxflex/diagnostics.h"

namespace qxflex {

Skeleton parseSkeleton(std::string_view text, bool cxx) {
  Skeleton parts(1);
  bool wanted = true;
  for (Cursor cursor(text); !cursor.atEnd();) {
    const std::string_view line = cursor.takeLine();
    if (line.starts_with("%%")) {
      parts.emplace_back();
    } else if (line.starts_with("%-") || line.starts_with("%+") || line.starts_with("%*")) {
      wanted = line[1] != (cxx ? '-' : '+');
    } else if (line.starts_with('%')) {
      reportFatal("bad line in skeleton file");
    } else if (wanted) {
      parts.back().append(line) += '\n';
    }
  }
  return parts;
}

}  // namespace qxflex
