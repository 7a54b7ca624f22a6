// Calls that builtins queue, and the builtins of no module through which the machine steers a thread.
#pragma once

#include "include/qx_types.h"

// Queues the call of a determined procedure or object with the elements of a list, and answers
// StatusRunPending; or waits for the list, or raises a type error.
BuiltinStatus applyList(TermWord procedure, TermWord arguments);

// Waits until one of a list of control variables is bound, and does what the first bound one says:
//
//   unit                 go on
//   unify(A B)           unify the two
//   exception(E)         raise E
//   apply(P Args)        call P
//   applyList([P#Args])  queue the calls in order, so that the last one runs first
BuiltinStatus BIcontrolVarHandler(TermWord* x, const int* locations);

BuiltinStatus BIfail(TermWord* x, const int* locations);
