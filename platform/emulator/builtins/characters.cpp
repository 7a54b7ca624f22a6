// The module Char.
#include "support/characters.h"

#include "builtins/args.h"

namespace {

template <TermWord (*Function)(uint8_t)>
BuiltinStatus BIcharFunction(TermWord* x, const int* locations) {
  // Programs have always been told position 2, although there is only one input.
  constexpr int BlamedArgument = 1;
  const Args args{x, locations};
  QX_EXPECT(code, args.value(0));
  if (!qx_isCharCode(code)) return raiseTypeError(BlamedArgument, "Char");
  return args.result(1, Function(qx_smallIntValue(code)));
}

template <bool (*Test)(uint8_t)>
TermWord truthOf(uint8_t character) {
  return qx_makeBool(Test(character));
}

template <bool (*Test)(uint8_t)>
constexpr BuiltinFunction BIcharTest = BIcharFunction<truthOf<Test>>;

TermWord lowerCaseOf(uint8_t character) { return qx_makeSmallInt(toLowerChar(character)); }
TermWord upperCaseOf(uint8_t character) { return qx_makeSmallInt(toUpperChar(character)); }

TermWord atomOf(uint8_t character) {
  const char text[] = {static_cast<char>(character), '\0'};
  return qx_atomFromString(text);
}

TermWord typeOf(uint8_t character) {
  if (isUpperChar(character)) return atoms::upper;
  if (isLowerChar(character)) return atoms::lower;
  if (isDigitChar(character)) return atoms::digit;
  if (isSpaceChar(character)) return atoms::space;
  return isPunctChar(character) ? atoms::punct : atoms::other;
}

}  // namespace

const BuiltinDescriptor* mod_int_Char() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isCharCode>},
      {"isAlNum", 1, 1, BIcharTest<isAlNumChar>},
      {"isAlpha", 1, 1, BIcharTest<isAlphaChar>},
      {"isCntrl", 1, 1, BIcharTest<isControlChar>},
      {"isDigit", 1, 1, BIcharTest<isDigitChar>},
      {"isGraph", 1, 1, BIcharTest<isGraphChar>},
      {"isLower", 1, 1, BIcharTest<isLowerChar>},
      {"isPrint", 1, 1, BIcharTest<isPrintChar>},
      {"isPunct", 1, 1, BIcharTest<isPunctChar>},
      {"isSpace", 1, 1, BIcharTest<isSpaceChar>},
      {"isUpper", 1, 1, BIcharTest<isUpperChar>},
      {"isXDigit", 1, 1, BIcharTest<isHexDigitChar>},
      {"toLower", 1, 1, BIcharFunction<lowerCaseOf>},
      {"toUpper", 1, 1, BIcharFunction<upperCaseOf>},
      {"toAtom", 1, 1, BIcharFunction<atomOf>},
      {"type", 1, 1, BIcharFunction<typeOf>},
      {},
  };
  return Table;
}
