// Locations outside the heap whose terms the collector keeps alive and up to date. A location may lie
// anywhere and may hold 0, but must stay where it is while it is protected.
#pragma once

#include "include/qx_types.h"

// A location that is protected twice needs two unprotects.
void qx_gcProtect(TermWord* location);
bool qx_gcUnprotect(TermWord* location);  // False when it was not protected.

// False for the terms that no collection moves or frees: small integers, atoms, and the names that are
// neither plain nor reclaimable.
bool qx_needsProtection(TermWord term);

// For a location whose term never changes.
void qx_gcProtectIfNeeded(TermWord* location);

// Visits each protected location once.
void qx_forEachRoot(void (*visit)(TermWord* location));

// A term that stays alive for as long as this object does.
class Root {
 public:
  Root(TermWord term = 0) : term_(term) { qx_gcProtect(&term_); }
  Root(const Root& other) : Root(other.term_) {}
  ~Root() { qx_gcUnprotect(&term_); }
  Root& operator=(const Root& other) = default;
  Root& operator=(TermWord term) {
    term_ = term;
    return *this;
  }

  operator TermWord() const { return term_; }

 private:
  TermWord term_;
};
