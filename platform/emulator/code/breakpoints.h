// Where breakpoints can be set. Whatever places a debugEntry instruction enters it here. A breakpoint is set
// while the instruction's line operand is negative.
#pragma once

#include <map>

#include "terms/procedure.h"

// The operands of debugEntry and debugExit.
enum DebugOperand { DebugFile = 1, DebugLine, DebugColumn, DebugKind };

struct DebugInfoEntry {
  TermWord file;  // An atom.
  int line;
};

// By the address of the instruction.
inline std::multimap<CodeWord*, DebugInfoEntry> BreakpointPositions;

inline void addBreakpointPosition(CodeWord* instruction, TermWord file, int line) {
  BreakpointPositions.emplace(instruction, DebugInfoEntry{file, line});
}

inline void forgetBreakpointPositions(CodeWord* first, CodeWord* last) {
  BreakpointPositions.erase(BreakpointPositions.lower_bound(first), BreakpointPositions.upper_bound(last));
}
