// The two lists that the checks fill and that waiting and imposing read. They keep their room between
// builtins.
#pragma once

#include <vector>

#include "constraints/expectation.h"

struct ImposeEntry {
  TermWord variable;
  EventMask events;
};

struct SuspendEntry {
  TermWord variable;
  ArgExpectation::Declaration declaration;
};

inline std::vector<ImposeEntry> imposeList;
inline std::vector<SuspendEntry> suspendList;
