// How the operands that are more than one number are laid out in a stream. docs/text-pickles.md has the
// table.
#pragma once

#include <cstdint>

#include "common/instructions.h"
#include "terms/procedure.h"

// The number in front of an arity.
enum ArityForm : uint32_t { ArityIsWidth, ArityIsFeatureList };

// The number in front of an entry of a match table.
enum MatchKind : uint32_t { MatchLiteral, MatchNumber, MatchRecord };

// A captured register and a general call are each one number: a register index above two low bits.
inline constexpr uint32_t IndexShift = 2;
inline constexpr uint32_t LowBitsMask = (1 << IndexShift) - 1;
enum GenCallBit : uint32_t { GenCallIsTail = 1, GenCallIsMethod = 2 };

// The only flag of a procedure entry.
inline constexpr char SitedFlag[] = "sited";

constexpr bool isValidMaxX(int32_t maxX) {
  return maxX >= ProcedureEntry::UnknownMaxX && maxX < static_cast<int32_t>(XRegisterCount);
}
