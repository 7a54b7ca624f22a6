/*
 * Chooses the operation by the types of two dereferenced operands. Arithmetic computes small
 * integers and floats directly and passes other pairs of integers to GMP; comparison reduces each
 * case to one ordering. A pair that fits no case goes to waitOrRaise, which suspends if binding a
 * variable could still make it fit and otherwise raises a type error.
 */
#include "machine/arithmetic.h"

#include <compare>
#include <cstring>

#include "machine/exception.h"

namespace {

// For operands that do not go together yet: waiting makes sense while each is unbound or of a fitting type.
BuiltinStatus waitOrRaise(TermWord a, TermWord b, bool (*fits)(TermWord), const char* expected) {
  // In an addition, an unbound variable with 1.5 suspends, but with a record it raises at once. So
  // do 1 and 1.5, since neither is unbound.
  const bool mayFit = qx_isVarWord(a) ? qx_isVarWord(b) || fits(b) : qx_isVarWord(b) && fits(a);
  return mayFit ? StatusSuspend : raiseTypeError(NoArgument, expected);
}

template <class Operation>
BuiltinStatus calculate(TermWord a, TermWord b, TermWord& result, Operation operation,
                        void (*bigOperation)(mpz_ptr, mpz_srcptr, mpz_srcptr)) {
  a = qx_deref(a);
  b = qx_deref(b);
  if (qx_isSmallInt(a) && qx_isSmallInt(b)) {
    result = qx_intFromLong(operation(long{qx_smallIntValue(a)}, long{qx_smallIntValue(b)}));
  } else if (qx_isFloat(a) && qx_isFloat(b)) {
    result = qx_makeFloat(operation(qx_floatValue(a), qx_floatValue(b)));
  } else if (qx_isInt(a) && qx_isInt(b)) {
    result = qx_bigIntOperation(bigOperation, a, b);
  } else {
    return waitOrRaise(a, b, qx_isNumber, "int or float\nuniformly for all arguments");
  }
  return StatusProceed;
}

}  // namespace

TermWord qx_bigIntOperation(void (*operation)(mpz_ptr, mpz_srcptr, mpz_srcptr), TermWord a, TermWord b) {
  BigIntConst* result = qx_makeBigInt();
  operation(result->value, IntOperand(a), IntOperand(b));
  // The difference of two big integers may be small, so the result is normalised before it is
  // handed out as a term.
  return qx_normalizeBigInt(result);
}

BuiltinStatus numberAdd(TermWord a, TermWord b, TermWord& result) {
  return calculate(
      a, b, result, [](auto x, auto y) { return x + y; }, mpz_add);
}

BuiltinStatus numberSub(TermWord a, TermWord b, TermWord& result) {
  return calculate(
      a, b, result, [](auto x, auto y) { return x - y; }, mpz_sub);
}

BuiltinStatus numberMul(TermWord a, TermWord b, TermWord& result) {
  return calculate(
      a, b, result, [](auto x, auto y) { return x * y; }, mpz_mul);
}

BuiltinStatus valueLessOrLessEq(bool strictly, TermWord a, TermWord b) {
  a = qx_deref(a);
  b = qx_deref(b);
  // A float comparison with NaN also gives `unordered`, and then both the strict and the
  // non-strict relation fail.
  std::partial_ordering order = std::partial_ordering::unordered;
  if (qx_isSmallInt(a) && qx_isSmallInt(b)) {
    order = qx_smallIntValue(a) <=> qx_smallIntValue(b);
  } else if (qx_isInt(a) && qx_isInt(b)) {
    order = qx_intCmp(a, b) <=> 0;
  } else if (qx_isFloat(a) && qx_isFloat(b)) {
    order = qx_floatValue(a) <=> qx_floatValue(b);
  } else if (qx_isLiteral(a) && qx_isLiteral(b)) {
    // Two literals never reach waitOrRaise, so names are refused here. Beside an unbound variable
    // it is isComparable that refuses a name, because it admits only atoms among the literals.
    if (qx_isName(a) || qx_isName(b)) return raiseTypeError(NoArgument, "Comparable");
    order = std::strcmp(qx_literalPrintName(a), qx_literalPrintName(b)) <=> 0;
  } else {
    const auto isComparable = [](TermWord word) { return qx_isNumber(word) || qx_isAtom(word); };
    return waitOrRaise(a, b, isComparable, "int, float or atom\nuniformly for all arguments");
  }
  return (strictly ? std::is_lt(order) : std::is_lteq(order)) ? StatusProceed : StatusFail;
}
