// The module String.
#include "builtins/args.h"

namespace {

// The text of the first argument, a string without the code 0.
Expected<std::string> properString(const Args& args) {
  // Code 0 is turned down because the callers pass the text on as a C string, which would end at
  // it.
  QX_EXPECT(list, args.list(0, "ProperString", qx_isNonZeroCharCode));
  std::string text;
  for (const TermWord code : ListElements(list)) text += static_cast<char>(qx_smallIntValue(code));
  return text;
}

BuiltinStatus BIstringIs(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const ListShape shape = qx_checkList(args[0], qx_isCharCode);
  // An unbound list may still become a string, so the builtin waits for the variable instead of
  // answering false.
  return shape.verdict == ListShape::Unbound ? qx_suspendOn(shape.unbound)
                                             : args.boolResult(1, shape.isProper());
}

BuiltinStatus BIstringToAtom(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(text, properString(args));
  return args.result(1, qx_atomFromString(text.c_str()));
}

BuiltinStatus BIstringToInt(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(text, properString(args));
  const TermWord integer = qx_intFromText(text.c_str());
  // A zero word means that the text is no integer. The error carries the argument as it was given,
  // not the text built from it.
  return integer ? args.result(1, integer) : raiseKernelError("stringNoInt", args[0]);
}

BuiltinStatus BIstringToFloat(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(text, properString(args));
  const char* end = qx_skipFloatLiteral(text.c_str());
  // The literal has to reach the end of the text: for "1.5x" the end is at 'x', so the whole
  // string is refused rather than read as 1.5.
  if (!end || *end != '\0') return raiseKernelError("stringNoFloat", args[0]);
  return args.result(1, qx_makeFloat(qx_doubleFromText(text.c_str())));
}

}  // namespace

const BuiltinDescriptor* mod_int_String() {
  // The numbers count inputs and outputs, and the argument indices run through both: "is" reads 0
  // and answers at 1.
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BIstringIs},
      {"toAtom", 1, 1, BIstringToAtom},
      {"toInt", 1, 1, BIstringToInt},
      {"toFloat", 1, 1, BIstringToFloat},
      {},
  };
  return Table;
}
