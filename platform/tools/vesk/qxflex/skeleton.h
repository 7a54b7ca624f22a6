// The fixed text of every scanner, into which the generated pieces go. In it, a line that begins with
//
//   %%   ends a part; the rest of the line says what goes there,
//   %-   starts text for C scanners only,
//   %+   starts text for C++ scanners only,
//   %*   starts text for both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxflex {

// The text of scanner.skel, with the buffer record in place of its #include.
extern const std::string_view BuiltInSkeleton;

// The parts of a skeleton for one of the two languages. A line that begins with any other "%" ends it
// early: it is reported when the scanner has been written up to it.
struct Skeleton {
  std::vector<std::string> parts;
  bool endsInBadLine = false;
};

Skeleton parseSkeleton(std::string_view text, bool cxx);

}  // namespace qxflex
