// Raising. Each of these stores the machine's pending exception and answers the status that the builtin must
// return at once; the engine does the rest.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>

#include "terms/atoms.h"

// An atom, given as a term or as its text.
struct AtomArgument {
  AtomArgument(TermWord atom) : atom(atom) {}
  AtomArgument(const char* text) : atom(qx_atomFromString(text)) {}

  TermWord atom;
};

// Any term, as it is. With `debug`, a record whose feature `debug` is to receive the stack.
BuiltinStatus raiseTerm(TermWord exception, bool debug = false);

// With the stack if it is a record with debug:unit, and either an error or "errors.debug" is on.
BuiltinStatus raiseDebug(TermWord exception);

// error(Error debug:unit)
BuiltinStatus raiseError(TermWord error);

// Kind(Key(Label Arguments...) debug:unit)
TermWord makeExceptionRecord(TermWord kind, AtomArgument key, AtomArgument label,
                             std::span<const TermWord> arguments);
BuiltinStatus raiseException(TermWord kind, AtomArgument key, AtomArgument label,
                             std::initializer_list<TermWord> arguments = {});

BuiltinStatus raiseKernelError(AtomArgument label, std::same_as<TermWord> auto... arguments) {
  return raiseException(atoms::error, atoms::kernel, label, {arguments...});
}

// For a change to an entity of an enclosing space, or to the world outside.
inline BuiltinStatus raiseGlobalState(AtomArgument what) {
  return raiseKernelError("globalState", what.atom);
}

// For a type error that blames no single argument.
inline constexpr int NoArgument = -1;

// The argument counts from 0 here, and from 1 in the exception.
BuiltinStatus raiseTypeError(int argument, AtomArgument expected, const char* message = "");

// `types` has a name for each argument, separated by commas; "\," is a comma within a name.
BuiltinStatus raiseTypeErrorList(int argument, const char* message, const char* types);
std::string selectTypeName(const char* types, int index);

// Completes the pending type error after StatusRaiseFillIn.
void qx_fillInTypeError(TermWord builtinName, TermWord arguments);

// Adds to what is known about the cause of the pending exception.
void qx_addExceptionInfo(TermWord info);

// A copy with debug:d(info:Info stack:Stack loc:Location).
TermWord qx_attachDebugInfo(TermWord info, TermWord exception, TermWord stack, TermWord location);
