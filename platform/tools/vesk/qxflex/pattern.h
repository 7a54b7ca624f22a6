// Reads the pattern of one rule and builds its part of the automaton.
#pragma once

#include <optional>

#include "qxflex/reader.h"

namespace qxflex {

struct Pattern {
  bool atLineStart;
  Fragment head;
  std::optional<Fragment> trail;  // What follows '/', or the newline of '$'.
};

// Stops at the blank or newline behind the pattern. Throws SyntaxError where it cannot get that far.
Pattern readPattern(Reader& reader);

// Every character that a scanner with these options can meet.
CharacterSet allCharacters(const Options& options);

}  // namespace qxflex
