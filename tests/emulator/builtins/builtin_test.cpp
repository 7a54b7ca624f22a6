/*
 * Sets up the named entities that the builtin tests share, and turns short texts into calls, code
 * and procedures. The constructor works in order, because later inputs mention earlier names:
 * Class needs Methods, Apply and New, and Object needs Class. callCode, catching and asMethodOf
 * only compose text and run nothing, so their results can be nested in one another. inSpace
 * combines such text with a procedure and two builtin calls, which do run on the machine.
 */
#include "tests/emulator/builtins/builtin_test.h"

#include <cmath>

#include "builtins/packed_strings.h"
#include "constraints/fd_variable.h"
#include "machine/future.h"

BuiltinTest::BuiltinTest() {
  make("Cell", "Cell.new", "old");
  make("Array", "Array.new", "~1 1 old");
  make("Dictionary", "Record.toDictionary", "f(key:old)");
  make("Port", "Port.new", "Stream");
  make("Lock", "Lock.new");
  make("Chunk", "Chunk.new", "f(a:1)");
  define("Pointer", heapNew<ForeignPointerConst>(reinterpret_cast<void*>(~uintptr_t{15}))->term());
  define("Bytes", makeByteString("abc"));
  define("NaN", qx_makeFloat(NAN));
  define("Add", term("$Number.+"));

  for (const char* key : {"FastMeth", "Defaults", "Attr", "FreeFeat", "FreeFlag", "Fallback", "PrintName"}) {
    define(key, qx_uniqueNameFromString(("oo" + std::string(key)).c_str()));
  }
  make("Methods", "Dictionary.new");
  define("Apply", procedure(2, "tailCall x1 0"));
  // The new object is unified with the result in x2 before the message in x1 is sent, so the
  // caller's variable is already bound while the method runs.
  define("New",
         procedure(3, "callBI Object.newObject x0 x3; unify x2 x3; callBI Object.send x1 x0 x3; return"));
  make("Class", "Class.new",
       "class(FastMeth:Methods Defaults:Methods Attr:attr(count:0 free:FreeFlag) FreeFeat:feat(own:unit) "
       "Fallback:fallback(apply:Apply new:New) PrintName:'Sample') true false");
  make("Object", "Object.newObject", "Class");

  define("Future", qx_makeFuture(machine.rootBoard));
  tellFd(term("Digit"), FiniteDomain(0, 9));
  bind("Cycle#HashCycle", "(97|Cycle)#(a#HashCycle)");
}

// The output is found under the name Out, which the next call uses again, so it gets a name of its
// own here. A call that raised would not have answered the printed Out.
void BuiltinTest::make(std::string_view name, std::string_view builtin, std::string_view inputs) {
  const std::string outcome = call(builtin, inputs);
  EXPECT_EQ(outcome, show("Out")) << builtin;
  define(name, term("Out"));
}

// The position late counts from zero and must be that of an existing word. With the inputs "a b"
// and late 1, the call gets "a Late", and Late is bound to b afterwards.
std::string BuiltinTest::callWithLateInput(std::string_view builtin, std::string_view inputs, size_t late) {
  const std::vector<std::string_view> words = splitWords(inputs);
  std::string delayed;
  for (size_t index = 0; index < words.size(); ++index)
    (delayed += ' ') += index == late ? "Late" : words[index];
  define("Late", qx_makeVariable());
  std::string early = call(builtin, delayed);
  collect();
  bind("Late", words[late]);
  return early;
}

std::string BuiltinTest::callCode(std::string_view builtin, std::string_view inputs) {
  // A builtin without an output leaves this ok in x0 as the sign that it returned.
  std::string code = "putConstant ok x0\n";
  std::string registers;
  int count = 0;
  for (const std::string_view input : splitWords(inputs)) {
    const std::string place = " x" + std::to_string(++count);
    code += "putConstant " + std::string(input) + place + "\n";
    registers += place;
  }
  for (int output = findBuiltin(builtin)->outArity; output > 0; --output) registers += " x0";
  return code + "callBI " + std::string(builtin) + registers + "\n";
}

std::string BuiltinTest::catching(const std::string& code) {
  // An exception resumes behind exHandler with itself in x0 and branches to done. Without one,
  // popEx removes the handler before done is reached, so both ways end there with the answer in
  // x0.
  return "proc guarded/0\n" + code + R"(
          funReturn x0
        end
        exHandler body; branch done
  body: fastCall guarded; getReturn x0; popEx
  done: skip
  )";
}

std::string BuiltinTest::asMethodOf(const std::string& object, const std::string& code) {
  return "putConstant " + object + " x0; setSelf x0\n" + code;
}

TermWord BuiltinTest::inSpace(const std::string& code) {
  // The root variable arrives in x0, which the guarded code overwrites, so it waits in y0 until it
  // can be unified with the outcome. The merge then makes it readable at the top level.
  define("Script", procedure(1, "allocateL 1; move x0 y0\n" + catching(code) + "unify x0 y0; return"));
  make("Space", "Space.new", "Script");
  make("Root", "Space.merge", "Space");
  return term("Root");
}

// An exception with a debug field is cut down to its label and first field, so error(C debug:D) is
// shown as error(C), or as the bare label if there is no field 1.
std::string BuiltinTest::showException(TermWord exception) {
  if (!qx_recordField(exception, atoms::debug)) return show(exception);
  const TermWord label = RecordView(qx_deref(exception)).label();
  const TermWord content = qx_recordField(exception, qx_makeSmallInt(1));
  return show(content ? qx_makeTuple(label, {content}) : label);
}
