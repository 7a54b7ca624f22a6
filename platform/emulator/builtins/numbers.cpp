// The modules Number, Int and Float. Integers and floats never mix, and a type error of a binary operation
// blames no single argument.
#include <cmath>

#include "builtins/args.h"
#include "machine/arithmetic.h"

namespace {

// Ready-made terms, so that comparing with zero or stepping by one builds nothing at run time.
constexpr TermWord Zero = qx_makeSmallInt(0);
constexpr TermWord One = qx_makeSmallInt(1);

// It writes its result only when it proceeds, and leaves naming the variables to its caller.
using BinaryOperation = BuiltinStatus (*)(TermWord a, TermWord b, TermWord& result);

// Adapts an operation on two terms to a builtin. The operands are passed by value and the result
// goes straight into slot 2, so it does no harm if that shares a register with an operand. An
// operation that suspends has not said on what, so the variables among the two inputs are named
// here.
template <BinaryOperation Operation>
[[gnu::flatten]] BuiltinStatus BIbinary(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const BuiltinStatus status = Operation(args.slot(0), args.slot(1), args.slot(2));
  return status == StatusSuspend ? args.suspendOnInputs(2) : status;
}

// Multiplication has no instruction of its own, so its common case is decided here without a further call.
BuiltinStatus multiply(TermWord a, TermWord b, TermWord& result) {
  // References and unbound variables are not small integers either, so they also go to numberMul,
  // which is given the terms as they came.
  if (!qx_isSmallInt(a) || !qx_isSmallInt(b)) return numberMul(a, b, result);
  // One factor is widened to long first, so the product is not cut to the width of an int. The
  // conversion then picks the fitting integer representation.
  result = qx_intFromLong(long{qx_smallIntValue(a)} * qx_smallIntValue(b));
  return StatusProceed;
}

// For the dereferenced operands of an operation on one kind of number that do not go together yet.
[[gnu::cold, gnu::noinline]] BuiltinStatus waitOrRaise(TermWord a, TermWord b, bool (*isWanted)(TermWord),
                                                       const char* type) {
  // Waiting makes sense only if binding a variable could still make the operation valid. For Int,
  // a variable divided by 3 suspends, while a variable divided by 3.5 raises at once, and so do
  // two operands that are both known.
  const bool mayFit = qx_isVarWord(b) ? qx_isVarWord(a) || qx_isNumber(a) : qx_isVarWord(a) && isWanted(b);
  return mayFit ? StatusSuspend : raiseTypeError(NoArgument, type);
}

enum class Division { Quotient, Remainder };

// Integers of every size are truncated towards zero, so the remainder has the sign of the dividend.
template <Division Wanted>
BuiltinStatus divide(TermWord a, TermWord b, TermWord& result) {
  // Quotient and remainder share all checks and differ only in the operator, the GMP function and
  // the error label. For -7 and 2 they give -3 and -1, and -3 * 2 + -1 is -7 again.
  constexpr bool IsQuotient = Wanted == Division::Quotient;
  a = qx_deref(a);
  b = qx_deref(b);
  // Zero has to be caught before both branches below, since neither the C++ operators nor GMP's
  // division accept a zero divisor. Comparing the terms is enough because zero is a small integer.
  if (b == Zero) [[unlikely]] {
    return qx_isInt(a) ? raiseKernelError(IsQuotient ? "div0" : "mod0", a)
                       : raiseTypeError(NoArgument, "Int");
  }
  if (qx_isSmallInt(a) && qx_isSmallInt(b)) [[likely]] {
    const int dividend = qx_smallIntValue(a);
    const int divisor = qx_smallIntValue(b);
    result = qx_makeSmallInt(IsQuotient ? dividend / divisor : dividend % divisor);
    return StatusProceed;
  }
  // From here on at least one operand is not a small integer. Two integers of which one is big go
  // on to GMP; anything else waits or raises.
  if (!qx_isInt(a) || !qx_isInt(b)) return waitOrRaise(a, b, qx_isInt, "Int");
  result = qx_bigIntOperation(IsQuotient ? mpz_tdiv_q : mpz_tdiv_r, a, b);
  return StatusProceed;
}

constexpr BinaryOperation intDiv = divide<Division::Quotient>;
constexpr BinaryOperation intMod = divide<Division::Remainder>;

// Both operands must already be floats; an integer is not converted but treated as a type error.
template <double (*Function)(double, double)>
BuiltinStatus onTwoFloats(TermWord a, TermWord b, TermWord& result) {
  a = qx_deref(a);
  b = qx_deref(b);
  if (!qx_isFloat(a) || !qx_isFloat(b)) return waitOrRaise(a, b, qx_isFloat, "Float");
  result = qx_makeFloat(Function(qx_floatValue(a), qx_floatValue(b)));
  return StatusProceed;
}

// Division by 0.0 is not singled out as it is for integers; the result is that of the
// floating-point division.
double floatDiv(double dividend, double divisor) { return dividend / divisor; }

// A tie goes to the even neighbour.
double floatRound(double value) {
  // Taking the floor first keeps the excess between 0 and 1 for negative values too. 2.5 gives 2
  // and 0.5, and 2 is even, so it stays 2. 3.5 gives 3 and becomes 4. -2.5 gives -3 and 0.5, and
  // becomes -2. The test for odd compares with 0 because fmod(-3, 2) is -1.
  const double below = std::floor(value);
  const double excess = value - below;
  return excess > 0.5 || (excess == 0.5 && std::fmod(below, 2) != 0) ? below + 1 : below;
}

// The function's result is wrapped as it comes. There is no check of its domain here, so the
// outcome for an argument such as a negative one to sqrt is whatever the C library returns.
template <double (*Function)(double)>
BuiltinStatus BIfloatFunction(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(value, args.floatValue(0));
  return args.result(1, qx_makeFloat(Function(value)));
}

// Expects a dereferenced number, as BInumberFunction provides. What is neither a small integer nor
// a float is taken to be a big integer and subtracted from zero.
TermWord numberNegate(TermWord number) {
  if (qx_isSmallInt(number)) return qx_makeSmallInt(-qx_smallIntValue(number));
  return qx_isFloat(number) ? qx_makeFloat(-qx_floatValue(number))
                            : qx_bigIntOperation(mpz_sub, Zero, number);
}

// A positive number comes back as the same term, so nothing is allocated for it.
TermWord numberAbs(TermWord number) {
  if (!qx_isFloat(number)) return qx_intCmp(number, Zero) < 0 ? numberNegate(number) : number;
  const double value = qx_floatValue(number);
  return value >= 0 ? number : qx_makeFloat(std::fabs(value));
}

template <TermWord (*Function)(TermWord)>
BuiltinStatus BInumberFunction(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(number, args.valueThat(0, qx_isNumber, "Number"));
  return args.result(1, Function(number));
}

// The second operand is a constant and the first has been waited for, so the status needs no
// naming of variables as in BIbinary. A float is not stepped, since the constant is an integer.
template <BinaryOperation Operation>
BuiltinStatus BIstepByOne(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(number, args.value(0));
  return Operation(number, One, args.slot(1));
}

// A small integer fits an int, and a double holds each int exactly, so only big integers take the
// way through the text.
BuiltinStatus BIintToFloat(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(integer, args.integer(0));
  // GMP's own conversion truncates; the way through the text rounds to the nearest float.
  const double value =
      qx_isSmallInt(integer) ? qx_smallIntValue(integer) : qx_doubleFromText(qx_numberText(integer).c_str());
  return args.result(1, qx_makeFloat(value));
}

BuiltinStatus BIfloatToInt(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(number, args.value(0));
  // Infinities and NaN have no integer value, and mpz_set_d must not be given them, so they are
  // refused like a term of the wrong type.
  if (!qx_isFloat(number) || !std::isfinite(qx_floatValue(number)))
    return raiseTypeError(NoArgument, "Float");
  const double whole = floatRound(qx_floatValue(number));
  // The value is rounded before the range is tested, so the test applies to the very number that
  // is stored and the cast drops no fraction. 2.5 becomes 2 and 3.5 becomes 4.
  if (std::fabs(whole) <= SmallIntMax) return args.result(1, qx_makeSmallInt(static_cast<int>(whole)));
  BigIntConst* big = qx_makeBigInt();
  mpz_set_d(big->value, whole);
  return args.result(1, big->term());
}

BuiltinStatus BIintToString(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(integer, args.integer(0));
  return args.result(1, qx_makeString(qx_numberText(integer)));
}

BuiltinStatus BIfloatToString(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(number, args.valueThat(0, qx_isFloat, "Float"));
  return args.result(1, qx_makeString(qx_numberText(number)));
}

}  // namespace

const BuiltinDescriptor* mod_int_Number() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isNumber>},
      {"+", 2, 1, BIbinary<numberAdd>},
      {"-", 2, 1, BIbinary<numberSub>},
      {"*", 2, 1, BIbinary<multiply>},
      {"~", 1, 1, BInumberFunction<numberNegate>},
      {"abs", 1, 1, BInumberFunction<numberAbs>},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Int() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isInt>},   {"div", 2, 1, BIbinary<intDiv>},
      {"mod", 2, 1, BIbinary<intMod>},      {"+1", 1, 1, BIstepByOne<numberAdd>},
      {"-1", 1, 1, BIstepByOne<numberSub>}, {"toFloat", 1, 1, BIintToFloat},
      {"toString", 1, 1, BIintToString},    {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Float() {
  // Where <cmath> overloads a function, the type of the template parameter picks the version for
  // double.
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isFloat>},
      {"/", 2, 1, BIbinary<onTwoFloats<floatDiv>>},
      {"fPow", 2, 1, BIbinary<onTwoFloats<pow>>},
      {"atan2", 2, 1, BIbinary<onTwoFloats<atan2>>},
      {"exp", 1, 1, BIfloatFunction<exp>},
      {"log", 1, 1, BIfloatFunction<log>},
      {"sqrt", 1, 1, BIfloatFunction<sqrt>},
      {"sin", 1, 1, BIfloatFunction<sin>},
      {"cos", 1, 1, BIfloatFunction<cos>},
      {"tan", 1, 1, BIfloatFunction<tan>},
      {"asin", 1, 1, BIfloatFunction<asin>},
      {"acos", 1, 1, BIfloatFunction<acos>},
      {"atan", 1, 1, BIfloatFunction<atan>},
      {"ceil", 1, 1, BIfloatFunction<ceil>},
      {"floor", 1, 1, BIfloatFunction<floor>},
      {"round", 1, 1, BIfloatFunction<floatRound>},
      {"toInt", 1, 1, BIfloatToInt},
      {"toString", 1, 1, BIfloatToString},
      {},
  };
  return Table;
}
