// Constructive disjunction: a disjunction of clauses over shared finite-domain variables that prunes before
// any clause is chosen. Each clause constrains copies of its own, and the shared variables are narrowed to
// the union of what the surviving clauses allow.
//
// The compiler emits the three builtins in this order, with each clause's tells and wrapped propagators
// (cd_wrapper.h) in between. `Controls` and `Shared` are tuples. `Copies` is a tuple that has, for each
// clause, a tuple as wide as `Shared`, with a literal wherever the clause does not use the variable.
#pragma once

#include "include/qx_types.h"
#include "machine/profile.h"

// FDB.constrDisjSetUp: ConstraintCounts Controls Shared Copies
BuiltinStatus BIfdConstrDisjSetUp(TermWord* x, const int* locations);

// FDB.tellConstraintCD: Description Copy Control
BuiltinStatus BIfdTellConstraintCD(TermWord* x, const int* locations);

// FDB.constrDisj: Controls Shared Copies
BuiltinStatus BIfdConstrDisj(TermWord* x, const int* locations);

inline constinit ProfileNode constrDisjProfile{"BIfdConstrDisj"};
