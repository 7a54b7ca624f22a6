// The general arithmetic and comparison behind both the builtins and the engine's inline instructions.
// Integers and floats never mix. For StatusSuspend the caller names the variables.
#pragma once

#include "terms/number.h"

BuiltinStatus numberAdd(TermWord a, TermWord b, TermWord& result);
BuiltinStatus numberSub(TermWord a, TermWord b, TermWord& result);
BuiltinStatus numberMul(TermWord a, TermWord b, TermWord& result);

inline BuiltinStatus numberAddOrSub(bool add, TermWord a, TermWord b, TermWord& result) {
  return add ? numberAdd(a, b, result) : numberSub(a, b, result);
}

// Applies a GMP operation to two dereferenced integers of either size.
TermWord qx_bigIntOperation(void (*operation)(mpz_ptr, mpz_srcptr, mpz_srcptr), TermWord a, TermWord b);

// Of two integers, two floats or two atoms: StatusProceed when the relation holds, StatusFail when it does
// not.
BuiltinStatus valueLessOrLessEq(bool strictly, TermWord a, TermWord b);
inline BuiltinStatus valueLess(TermWord a, TermWord b) { return valueLessOrLessEq(true, a, b); }
inline BuiltinStatus valueLessEq(TermWord a, TermWord b) { return valueLessOrLessEq(false, a, b); }
