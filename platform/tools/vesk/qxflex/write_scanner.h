// Writes the source of the scanner: the skeleton, with a generated piece at each of its marks. The
// skeleton explains how the pieces work together.
#pragma once

#include <string>

#include "qxflex/scanner.h"
#include "qxflex/skeleton.h"

namespace qxflex {

std::string writeScanner(const Scanner& scanner, const Skeleton& skeleton);

}  // namespace qxflex
