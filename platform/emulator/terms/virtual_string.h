// Virtual strings: numbers, atoms, byte strings, strings, and '#'-tuples of virtual strings. The atoms nil
// and '#' stand for the empty text. Nests of any depth are walked without recursion, and a cyclic one is
// invalid.
#pragma once

#include <bit>
#include <string>
#include <vector>

#include "terms/list.h"
#include "terms/record.h"

// Yields the parts of a nest of '#'-tuples from left to right.
class VirtualStringParts {
 public:
  explicit VirtualStringParts(TermWord virtualString) : pending_(virtualString) {}

  // The next term that is no '#'-tuple, as qx_follow gives it; 0 at the end or in a cycle.
  TermWord next();

  bool isCyclic() const { return cyclic_; }

  // A virtual string for all that comes after the last part.
  TermWord rest() const;

 private:
  struct Level {
    Record* tuple;
    uint32_t nextField;
  };

  TermWord pending_;
  std::vector<Level> path_;
  bool cyclic_ = false;
};

// Appends the text of a number, an atom or a byte string. False for any other dereferenced word.
bool qx_appendSimpleText(std::string& text, TermWord word);

enum class ZeroCodes { Refuse, Accept };

// Checks a virtual string and appends its text, if `text` is given, up to where the check stops. The length
// in the answer means nothing.
ListShape qx_readVirtualString(TermWord term, std::string* text, ZeroCodes zeroCodes = ZeroCodes::Refuse);
