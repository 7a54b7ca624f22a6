// Unification. It takes terms of any depth, and cyclic ones.
#pragma once

#include "include/qx_types.h"

// Answers StatusProceed, StatusFail, or whatever a variable's kind answers. Bindings that were made before a
// failure stay: undoing them is the business of the space or the guard.
BuiltinStatus qx_unifyTerms(TermWord a, TermWord b, bool tentative = false);

// For code that can neither wait nor fail: whatever does not succeed at once is left to a new thread.
void qx_unifyInThread(TermWord a, TermWord b);

// Binds nothing. StatusProceed when the terms are equal and StatusFail when they cannot become so; otherwise
// StatusSuspend, with the variables that would decide it named, or StatusRunPending.
BuiltinStatus qx_testEquality(TermWord a, TermWord b);
