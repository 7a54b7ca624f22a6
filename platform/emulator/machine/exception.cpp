/*
 * Builds exception records and stores them as the machine's one pending exception. The raising
 * functions end in raiseTerm, which replaces whatever was pending; the later steps complete that
 * exception with the builtin's name and arguments, the known causes and the debug details.
 */
#include "machine/exception.h"

#include "machine/machine.h"
#include "support/config.h"
#include "terms/list.h"

namespace {

TermWord withDebugField(TermWord kind, TermWord content) {
  return qx_makeRecord(kind, {{qx_makeSmallInt(1), content}, {atoms::debug, names::unit}});
}

}  // namespace

BuiltinStatus raiseTerm(TermWord exception, bool debug) {
  // The cause starts as unit, which qx_addExceptionInfo takes to mean that nothing is known yet.
  machine.exception = {exception, names::unit, debug, {}};
  return StatusRaise;
}

BuiltinStatus raiseDebug(TermWord exception) {
  const TermWord debug = qx_recordField(exception, atoms::debug);
  // The field may be absent, which gives 0, or already filled. Only a debug:unit field asks for
  // the stack.
  const bool hasRoom = debug && qx_deref(debug) == names::unit;
  return raiseTerm(exception,
                   hasRoom && (config.errorDebug || RecordView(qx_deref(exception)).label() == atoms::error));
}

BuiltinStatus raiseError(TermWord error) { return raiseDebug(withDebugField(atoms::error, error)); }

TermWord makeExceptionRecord(TermWord kind, AtomArgument key, AtomArgument label,
                             std::span<const TermWord> arguments) {
  std::vector<TermWord> fields = {label.atom};
  fields.insert(fields.end(), arguments.begin(), arguments.end());
  return withDebugField(kind, qx_makeTuple(key.atom, fields));
}

BuiltinStatus raiseException(TermWord kind, AtomArgument key, AtomArgument label,
                             std::initializer_list<TermWord> arguments) {
  return raiseDebug(makeExceptionRecord(kind, key, label, {arguments.begin(), arguments.size()}));
}

BuiltinStatus raiseTypeError(int argument, AtomArgument expected, const char* message) {
  // The two units hold the places of the builtin's name and arguments, features 2 and 3, for
  // qx_fillInTypeError. The status of the raise is dropped in favour of the one that requests this
  // step. NoArgument, -1, appears as argument 0.
  raiseKernelError("type", names::unit, names::unit, expected.atom, qx_makeSmallInt(argument + 1),
                   qx_makeString(message));
  return StatusRaiseFillIn;
}

BuiltinStatus raiseTypeErrorList(int argument, const char* message, const char* types) {
  return raiseTypeError(argument, selectTypeName(types, argument).c_str(), message);
}

// For "int,list\,atom,bool", index 1 gives "list,atom": the first comma lowers the index to 0, and
// the escaped one is copied without its backslash. An index that is negative or past the last name
// gives an empty string.
std::string selectTypeName(const char* types, int index) {
  std::string name;
  for (; *types; ++types) {
    if (*types == ',') {
      --index;
      continue;
    }
    if (types[0] == '\\' && types[1] == ',') ++types;
    if (index == 0) name += *types;
  }
  return name;
}

void qx_fillInTypeError(TermWord builtinName, TermWord arguments) {
  // A native module may have answered the status with any exception pending.
  const TermWord key =
      machine.exception.value ? qx_recordField(machine.exception.value, qx_makeSmallInt(1)) : 0;
  if (!key || !qx_isProperRecord(qx_deref(key))) return;
  qx_recordPutFeature(qx_deref(key), qx_makeSmallInt(2), builtinName);
  qx_recordPutFeature(qx_deref(key), qx_makeSmallInt(3), arguments);
}

void qx_addExceptionInfo(TermWord info) {
  TermWord& known = machine.exception.info;
  // The first cause turns unit into a list, and later ones go in front, so adding A and then B
  // gives [B A].
  known = qx_makePair(info, known == names::unit ? atoms::nil : known);
}

TermWord qx_attachDebugInfo(TermWord info, TermWord exception, TermWord stack, TermWord location) {
  const TermWord details = qx_makeRecord(
      qx_atomFromString("d"),
      {{atoms::info, info}, {qx_atomFromString("stack"), stack}, {qx_atomFromString("loc"), location}});
  return qx_recordAdjoinAt(qx_deref(exception), atoms::debug, details);
}
