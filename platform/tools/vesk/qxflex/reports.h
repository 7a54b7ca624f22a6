// The texts that -p, -b, -v and -T ask for.
#pragma once

#include <string>

#include "qxflex/scanner.h"

namespace qxflex {

std::string performanceReport(const Scanner& scanner);
std::string backingUpReport(const Scanner& scanner);

// Also right for a run that failed before some of its phases.
std::string statistics(const Scanner& scanner);

// The NFA and then the DFA.
std::string automataDump(const Scanner& scanner);

// The classes and what each state accepts.
std::string tablesDump(const Scanner& scanner);

}  // namespace qxflex
