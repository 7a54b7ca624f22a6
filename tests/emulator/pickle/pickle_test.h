// What the tests of this folder share: bodies from text, pickles in memory, and the errors that they raise.
#pragma once

#include <string>

#include "support/config.h"
#include "terms/list.h"
#include "terms/object.h"
#include "tests/support/machine/machine_test.h"

// The whole file, and the body alone, for the items that follow the version.
std::string assembleFile(const std::string& items);
std::string assembleBody(const std::string& items);

// The marker with the right checksum, then the body.
std::string fileAround(const std::string& body);

// A global name that no other call has given out.
std::string freshGlobalName();

// A procedure without G registers, up to and including its definition, and the rest after its body. Its label
// `start` is the definition.
std::string procedureHead(int arity, const std::string& globalName = freshGlobalName());
inline const std::string ProcedureTail = " O:endDefinition L:start l:end O:endOfFile c: ";
inline std::string procedureText(int arity, const std::string& body) {
  return procedureHead(arity) + body + ProcedureTail;
}

// A procedure whose code has every instruction that the marshaler writes, in the very form that it writes.
std::string everyInstructionText();

class PickleTest : public MachineTest {
 protected:
  static TermWord atom(const char* text) { return qx_atomFromString(text); }
  static TermWord integer(long value) { return qx_intFromLong(value); }

  // The body, or else the key of the error.
  static std::string save(TermWord value);

  // 0 after an error.
  static TermWord load(std::string body);
  static TermWord loadText(const std::string& items) { return load(assembleBody(items)); }

  // "proceed", "suspend", or the key of the pickle error that was raised.
  static std::string keyOf(BuiltinStatus status);

  // A procedure that gives result(hidden hello 7), by way of a cycle, a name, a chunk, a class and another
  // procedure. None of them has a global name yet.
  TermWord makeRichClosure();

  // What a procedure of one argument binds it to, as text.
  std::string resultOf(TermWord procedure);
};
