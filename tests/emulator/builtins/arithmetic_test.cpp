// Integer arithmetic around the borders of the representations, against the compiler's 128-bit integers.
#include "tests/emulator/builtins/builtin_test.h"

namespace {

__extension__ using Wide = __int128;

// Writes a number the way the machine's code does, with ~ for the sign: -14 gives ~ and then the
// digits of 14. The most negative Wide cannot be negated, but no operand or result here reaches
// it.
std::string textOf(Wide value) {
  if (value < 0) return "~" + textOf(-value);
  return (value >= 10 ? textOf(value / 10) : "") + static_cast<char>('0' + value % 10);
}

// Zero and, for each power of two, the power and its two neighbours with both signs, 31 values in
// all. For 14 bits these are 16383, 16384, 16385 and their negatives.
std::vector<Wide> valuesAtTheBorders() {
  std::vector<Wide> values = {0};
  for (const int bits : {1, 14, 27, 31, 64}) {
    for (const int offset : {-1, 0, 1}) {
      values.push_back((Wide{1} << bits) + offset);
      values.push_back(-values.back());
    }
  }
  return values;
}

class Arithmetic : public MachineTest {
 protected:
  // The code finds the operands in x1 and x2. An integer must also have its normal form.
  void expectResult(Wide a, Wide b, const std::string& code, const std::string& expected) {
    const std::string operands = "putConstant " + textOf(a) + " x1; putConstant " + textOf(b) + " x2\n";
    // The expected value is built afresh in x1, where the operand is no longer needed, and unified
    // with the result, so the machine's own equality is tested besides the printed text.
    const std::string check = "\nputConstant " + expected + " x1; unify x0 x1";
    EXPECT_EQ(evaluate(operands + code + check), expected) << operands << code;
  }
  void expectResult(Wide a, Wide b, const std::string& code, Wide expected) {
    expectResult(a, b, code, textOf(expected));
  }
  // A bool handed to expectResult would turn into a Wide and be expected as 1 or 0.
  void expectTruth(Wide a, Wide b, const std::string& code, bool expected) {
    expectResult(a, b, code, expected ? "true" : "false");
  }
};

TEST_F(Arithmetic, BuiltinsAndInstructionsAgreeWithWideIntegers) {
  for (const Wide a : valuesAtTheBorders()) {
    for (const char* code : {"callBI Int.+1 x1 x0", "inlinePlus1 x1 x0"}) expectResult(a, 0, code, a + 1);
    for (const char* code : {"callBI Int.-1 x1 x0", "inlineMinus1 x1 x0"}) expectResult(a, 0, code, a - 1);
    expectResult(a, 0, "callBI Number.~ x1 x0", -a);
    expectResult(a, 0, "callBI Number.abs x1 x0", a < 0 ? -a : a);
    // A double has 53 bits of precision, so 2^64+1 comes back as 2^64. The expected value
    // therefore goes through double too.
    expectResult(a, 0, "callBI Int.toFloat x1 x0; callBI Float.toInt x0 x0",
                 static_cast<Wide>(static_cast<double>(a)));
    for (const Wide b : valuesAtTheBorders()) {
      for (const char* code : {"callBI Number.+ x1 x2 x0", "inlinePlus x1 x2 x0"})
        expectResult(a, b, code, a + b);
      for (const char* code : {"callBI Number.- x1 x2 x0", "inlineMinus x1 x2 x0"})
        expectResult(a, b, code, a - b);
      // The label stands right behind the test, so both outcomes go on at the same place and only
      // x0 tells them apart.
      for (const char* code : {"callBI Value.< x1 x2 x0", "testLT x1 x2 x0 no; no: skip"})
        expectTruth(a, b, code, a < b);
      for (const char* code : {"callBI Value.=< x1 x2 x0", "testLE x1 x2 x0 no; no: skip"})
        expectTruth(a, b, code, a <= b);
      // Two factors near 2^64 have a product that even Wide cannot hold, and such pairs are left
      // out.
      if (Wide product = 0; !__builtin_mul_overflow(a, b, &product)) {
        expectResult(a, b, "callBI Number.* x1 x2 x0", product);
      }
      if (b == 0) continue;
      // C++ rounds towards zero and gives the remainder the sign of the dividend: -16383 by 2 is
      // -8191 with remainder -1.
      expectResult(a, b, "callBI Int.div x1 x2 x0", a / b);
      expectResult(a, b, "callBI Int.mod x1 x2 x0", a % b);
      expectResult(
          a, b,
          "callBI Int.div x1 x2 x3; callBI Int.mod x1 x2 x4; callBI Number.* x3 x2 x3; inlinePlus x3 x4 x0",
          a);
    }
  }
}

TEST_F(Arithmetic, LongProductsSurviveCollections) {
  collectBetweenSlices();
  yieldAtEveryCheckPoint();
  // In the loop x0 counts down to zero and x1 gathers the product, while the factor code fills x2
  // anew in each round. With x0 itself as the factor, 100 rounds give the factorial of 100; with
  // 2, 521 rounds and a last decrement give 2^521-1.
  const auto product = [&](const std::string& count, const std::string& factor, const std::string& finish) {
    return evaluate(R"(
              proc loop/2
                testNumber x0 0 more; funReturn x1
      more:     )" + factor +
                    R"(; callBI Number.* x1 x2 x1; inlineMinus1 x0 x0; fastTailCall loop
              end
              putConstant )" +
                    count + R"( x0; putConstant 1 x1; fastCall loop; getReturn x0; )" + finish +
                    "; callBI Int.toString x0 x0; callBI String.toAtom x0 x0");
  };
  EXPECT_EQ(
      product("100", "move x0 x2", "skip"),
      "'9332621544394415268169923885626670049071596826438162146859296389521759999322991560894146397615651828"
      "6253697920827223758251185210916864000000000000000000000000'");
  EXPECT_EQ(
      product("521", "putConstant 2 x2", "inlineMinus1 x0 x0"),
      "'6864797660130609714981900799081393217269435300143305409394463459185543183397656052122559640661454554"
      "977296311391480858037121987999716643812574028291115057151'");
}

}  // namespace
