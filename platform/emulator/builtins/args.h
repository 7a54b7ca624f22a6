// The arguments of a builtin, and the checks that nearly every builtin starts with:
//
//   const Args args{x, locations};
//   QX_EXPECT(array, args.array(0));
//   QX_EXPECT(index, args.smallInt(1));
//   return args.result(2, array->at(index));
//
// A check waits while its argument is unbound and raises the type error when it is of another type. Arguments
// count from 0, outputs after inputs. An output may share its register with an input, so write outputs last.
#pragma once

#include <string>

#include "machine/exception.h"
#include "machine/machine.h"
#include "terms/extension.h"
#include "terms/list.h"
#include "terms/object.h"

// A checked value, or the status with which the builtin ends instead.
template <class T>
struct Expected {
  Expected(T value) : value(std::move(value)) {}
  Expected(BuiltinStatus status) : status(status) {}

  T value{};
  BuiltinStatus status = StatusProceed;
};

// Leaves the builtin unless the status is StatusProceed.
#define QX_TRY(expression)                                                      \
  do {                                                                          \
    if (const BuiltinStatus outcome = (expression); outcome != StatusProceed) { \
      return outcome;                                                           \
    }                                                                           \
  } while (false)

// Declares `name` as the value of a check, or leaves the builtin with the check's status.
#define QX_EXPECT(name, check)      \
  const auto name##Check = (check); \
  QX_TRY(name##Check.status);       \
  const auto& name = name##Check.value

// For the builtins that act on the world outside, which only the top level may do.
inline BuiltinStatus requireToplevel() {
  return machine.onToplevel() ? StatusProceed : raiseGlobalState("io");
}

// An entity may be changed only from the space that it belongs to. `what` is an atom or its text.
BuiltinStatus requireLocal(const SituatedConst* entity, const auto& what) {
  return machine.onToplevel() || qx_isLocal(entity) ? StatusProceed : raiseGlobalState(what);
}

// StatusProceed for a proper list or virtual string; otherwise waits or raises.
inline BuiltinStatus requireShape(const ListShape& shape, int argument, const char* type) {
  if (shape.isProper()) return StatusProceed;
  return shape.verdict == ListShape::Unbound ? qx_suspendOn(shape.unbound) : raiseTypeError(argument, type);
}

struct Args {
  // The value, or the reference to the unbound variable.
  TermWord operator[](int index) const { return qx_follow(slot(index)); }

  TermWord& slot(int index) const { return x[locations ? locations[index] : index]; }

  BuiltinStatus result(int index, TermWord term) const {
    slot(index) = term;
    return StatusProceed;
  }
  BuiltinStatus boolResult(int index, bool truth) const { return result(index, qx_makeBool(truth)); }
  BuiltinStatus intResult(int index, long number) const { return result(index, qx_intFromLong(number)); }

  // For an operation that may have queued calls. A builtin that waits or raises must keep its inputs.
  BuiltinStatus resultAfter(BuiltinStatus status, int index, TermWord term) const {
    if (status == StatusProceed || status == StatusRunPending) slot(index) = term;
    return status;
  }

  // Waits for those of the first `count` arguments that are unbound.
  BuiltinStatus suspendOnInputs(int count) const {
    for (int index = 0; index < count; ++index) qx_suspendOn(slot(index));
    return StatusSuspend;
  }

  // Waits for the first two arguments in turn, for the builtins that check no type before they have both.
  BuiltinStatus awaitBoth() const {
    QX_TRY(value(0).status);
    return value(1).status;
  }

  // Any determined term.
  Expected<TermWord> value(int index) const {
    const TermWord term = (*this)[index];
    if (qx_isRef(term)) return qx_suspendOn(term);
    return term;
  }

  // A determined term that passes the test.
  template <class Test>
  Expected<TermWord> valueThat(int index, Test test, const char* type) const {
    QX_EXPECT(term, value(index));
    if (!test(term)) return raiseTypeError(index, type);
    return term;
  }

  Expected<TermWord> atom(int index, const char* type = "Atom") const {
    return valueThat(index, qx_isAtom, type);
  }
  Expected<TermWord> literal(int index, const char* type = "Literal") const {
    return valueThat(index, qx_isLiteral, type);
  }
  Expected<TermWord> feature(int index, const char* type = "Feature") const {
    return valueThat(index, qx_isFeature, type);
  }
  Expected<TermWord> record(int index, const char* type = "Record") const {
    return valueThat(index, qx_isRecord, type);
  }
  Expected<TermWord> procedure(int index, const char* type = "Procedure") const {
    return valueThat(index, qx_isProcedure, type);
  }

  // An integer of any size, as a term.
  Expected<TermWord> integer(int index, const char* type = "Int") const {
    return valueThat(index, qx_isInt, type);
  }

  // The same as a C int, saturated.
  Expected<int> intValue(int index, const char* type = "Int") const {
    QX_EXPECT(term, integer(index, type));
    return static_cast<int>(qx_clampInt(term, INT32_MIN, INT32_MAX));
  }

  // As a long, for telling the values beyond a C int from those at its ends.
  Expected<long> longValue(int index, const char* type = "Int") const {
    QX_EXPECT(term, integer(index, type));
    return qx_clampInt(term, INT64_MIN, INT64_MAX);
  }

  Expected<int> smallInt(int index, const char* type = "smallInteger") const {
    QX_EXPECT(term, valueThat(index, qx_isSmallInt, type));
    return qx_smallIntValue(term);
  }

  Expected<double> floatValue(int index, const char* type = "Float") const {
    QX_EXPECT(term, valueThat(index, qx_isFloat, type));
    return qx_floatValue(term);
  }

  Expected<bool> boolean(int index, const char* type = "Bool") const {
    QX_EXPECT(term, valueThat(index, qx_isBool, type));
    return term == names::true_;
  }

  template <class T>
  Expected<T*> constant(int index, const char* type) const {
    QX_EXPECT(term, valueThat(index, qx_as<T>, type));
    return qx_as<T>(term);
  }

  template <class T>
  Expected<T*> extension(int index, const char* type) const {
    QX_EXPECT(term, valueThat(index, qx_asExtension<T>, type));
    return qx_asExtension<T>(term);
  }

  Expected<ArrayConst*> array(int index) const { return constant<ArrayConst>(index, "Array"); }

  // A proper list. With a test, its elements are determined and pass it.
  Expected<TermWord> list(int index, const char* type = "List", bool (*isElement)(TermWord) = nullptr) const {
    QX_TRY(requireShape(qx_checkList(slot(index), isElement), index, type));
    return (*this)[index];
  }

  // The text of a virtual string whose strings hold no zero. That of a byte string still may.
  Expected<std::string> virtualString(int index, const char* type = "VirtualString") const;

  TermWord* x;
  const int* locations;
};

// The builtin that waits for its argument and answers whether it passes the test.
template <bool (*Test)(TermWord)>
BuiltinStatus BItypeTest(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(term, args.value(0));
  return args.boolResult(1, Test(term));
}

template <class T>
bool isConstOf(TermWord word) {
  return qx_isConst(word, T::Kind);
}

template <class T>
bool isExtensionOf(TermWord word) {
  return qx_isExtension(word, T::Kind);
}
