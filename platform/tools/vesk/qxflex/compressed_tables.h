// The default form of the transition table. A state stores only where it differs from its default,
// which is a similar state, a template or the jam state. A scanner looks up class c in state s thus:
//
//   while (chk[base[s] + c] != s) { s = def[s]; if (s > jamState) c = meta[c]; }
//   return nxt[base[s] + c];
//
// The jam state follows the DFA's states, and the templates follow it. It ends every chain of defaults
// with a complete row: column 0 leads to the end-of-buffer state and all others to 0. A state without
// transitions, and no other, has the jam state's base.
#pragma once

#include <vector>

#include "qxflex/dfa.h"

namespace qxflex {

struct CompressedTables {
  std::vector<int> base, def, nxt, chk;
  std::vector<int> meta;  // Empty without meta-equivalence classes.
  int jamState = 0;

  int metaClassCount = 0;
  int prototypeCount = 0;
  int templateCount = 0;
  int templateUses = 0;
  int templateEntries = 0;
};

CompressedTables compressTables(const Dfa& dfa, const Alphabet& alphabet, const Options& options);

}  // namespace qxflex
