// Unification. It takes terms of any depth, and cyclic ones.
#pragma once

#include "include/qx_types.h"
#include "machine/machine.h"

// Answers StatusProceed, StatusFail, or whatever a variable's kind answers. Bindings that were made before a
// failure stay: undoing them is the business of the space or the guard.
BuiltinStatus qx_unifyTerms(TermWord a, TermWord b, bool tentative = false);

// For code that can neither wait nor fail: whatever does not succeed at once is left to a new thread.
void qx_unifyInThread(TermWord a, TermWord b);

// Binds nothing. StatusProceed when the terms are equal and StatusFail when they cannot become so; otherwise
// StatusSuspend, with the variables that would decide it named, or StatusRunPending.
BuiltinStatus qx_testEquality(TermWord a, TermWord b);

// The cases that need no unifier: identical values, and a value with a bare variable that needs no trail,
// which it binds. False when it has done nothing.
[[gnu::always_inline]] inline bool qx_unifyAtOnce(TermWord a, TermWord b) {
  TermWord* firstCell = nullptr;
  TermWord* secondCell = nullptr;
  a = qx_deref(a, firstCell);
  b = qx_deref(b, secondCell);
  if (qx_isValue(a)) {
    if (b != machine.localVarWord) return a == b;
    *secondCell = a;
    return true;
  }
  if (a != machine.localVarWord || !qx_isValue(b)) return false;
  *firstCell = b;
  return true;
}

// qx_unifyAtOnce of a term with a value that is known to be one, which needs no dereferencing.
[[gnu::always_inline]] inline bool qx_unifyValueAtOnce(TermWord term, TermWord value) {
  TermWord* cell = nullptr;
  term = qx_deref(term, cell);
  if (term == machine.localVarWord) [[likely]] {
    *cell = value;
    return true;
  }
  return term == value;
}
