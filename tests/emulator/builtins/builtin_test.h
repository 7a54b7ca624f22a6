// The machine with one entity of each kind at the top level, under these names:
//
//   Cell, Array (~1 to 1), Dictionary (at key)     each holds the atom old
//   Port with its Stream, Lock, Chunk (a:1), Pointer, Bytes (abc), NaN, Add (a builtin)
//   Class, which is locking, and its Object, with the attributes count:0 and free, and the feature own
//   Future, Digit (a finite-domain variable), Cycle (a cyclic string), HashCycle (X = a#X)
//
// A message to Class or Object is a procedure without arguments, which runs as the method.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/machine/machine_test.h"

class BuiltinTest : public MachineTest {
 protected:
  BuiltinTest();

  // Calls a builtin, and gives its output a name.
  void make(std::string_view name, std::string_view builtin, std::string_view inputs = "");

  // Calls a builtin with a variable for one input, which is bound after a collection. Answers what the call
  // had shown until then.
  std::string callWithLateInput(std::string_view builtin, std::string_view inputs, size_t late);

  // Code that calls a builtin, with the output in x0 if there is one.
  static std::string callCode(std::string_view builtin, std::string_view inputs);

  // Code that runs other code, and leaves an exception of that in x0.
  static std::string catching(const std::string& code);

  // Code that runs other code as a method of the object with this name, and keeps its x0.
  static std::string asMethodOf(const std::string& object, const std::string& code);

  // Runs code in a new space, and answers what it leaves in x0 or what it raises.
  TermWord inSpace(const std::string& code);

  // Printed without the field debug.
  static std::string showException(TermWord exception);
};
