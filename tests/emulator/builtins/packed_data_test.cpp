// Bit arrays, bit strings and byte strings.

#include <cstring>
#include <random>
#include <set>

#include "builtins/packed_strings.h"
#include "terms/list.h"
#include "terms/marshal_stream.h"
#include "tests/emulator/builtins/builtin_test.h"

namespace {

using namespace std::literals;

class PackedData : public BuiltinTest {
 protected:
  // Goes through show() so that a negative value is spelled as the builtins read and print it: -1
  // is "~1".
  static std::string number(long value) { return show(qx_intFromLong(value)); }

  // Relies on call() leaving the answer under the name Out. The order is checked on the vector,
  // because the set would sort the elements and hide a wrong order.
  std::set<long> setOf(const char* builtin, const char* input) {
    call(builtin, input);
    std::vector<long> elements;
    for (const TermWord element : ListElements(term("Out"))) elements.push_back(QX_intToC(element));
    EXPECT_TRUE(std::ranges::is_sorted(elements));
    return {elements.begin(), elements.end()};
  }
};

// Runs random operations on the arrays A and B and mirrors each one on the sets a and b. The fixed
// seed makes every run repeat the same sequence.
TEST_F(PackedData, BitArraysBehaveLikeSets) {
  std::mt19937 random(1);
  // The ranges hold 64, 1, 41 and 33 values. The first crosses zero, and the last two touch the
  // ends of the 32-bit integers, where a bound plus or minus one would overflow.
  for (const auto& [low, high] :
       {std::pair{-10L, 53L}, {7, 7}, {INT32_MAX - 40L, INT32_MAX}, {INT32_MIN, INT32_MIN + 32L}}) {
    std::set<long> a, b;
    make("A", "BitArray.new", number(low) + " " + number(high));
    make("B", "BitArray.clone", "A");
    EXPECT_EQ(call("BitArray.low", "B") + call("BitArray.high", "B"), number(low) + number(high));
    for (int step = 0; step < 150; ++step) {
      // The remainder keeps the index within the bounds. For 7 to 7 it is taken by 1, so the index
      // is 7 each time.
      const long index = low + static_cast<long>(random() % (high - low + 1));
      const auto inB = [&](long element) { return b.contains(element); };
      // Five of the twelve numbers fall to the default, which adds to A, while single cases take
      // elements away, so A tends to fill up. Case 5 collects first and then does what case 6
      // does.
      switch (random() % 12) {
        case 0: call("BitArray.disj", "A B"), a.insert(b.begin(), b.end()); break;
        case 1: call("BitArray.conj", "A B"), std::erase_if(a, std::not_fn(inB)); break;
        // Leaves in A what B does not have. As with disj and conj, the result goes into A and the
        // model of B stays as it is.
        case 2: call("BitArray.nimpl", "A B"), std::erase_if(a, inB); break;
        // From here on B is a separate array again. If the two shared their bits, a later set in B
        // would show up when A is compared with a.
        case 3: make("B", "BitArray.clone", "A"), b = a; break;
        case 4: call("BitArray.clear", "A " + number(index)), a.erase(index); break;
        case 5: collect(); [[fallthrough]];
        case 6: call("BitArray.set", "B " + number(index)), b.insert(index); break;
        default: call("BitArray.set", "A " + number(index)), a.insert(index);
      }
      // A is compared in full after each step, but B just at the chosen index. An error elsewhere
      // in B surfaces once an operation carries it into A.
      ASSERT_EQ(setOf("BitArray.toList", "A"), a);
      ASSERT_EQ(call("BitArray.card", "A"), number(std::ssize(a)));
      ASSERT_EQ(call("BitArray.test", "B " + number(index)) == "true", inB(index));
      ASSERT_EQ(call("BitArray.disjoint", "A B") == "true", std::ranges::none_of(a, inB));
    }
    // The first sum shows that the sizes add up to the whole range. The merged set having that
    // same size shows that no element is in both, so each index is in exactly one of the two.
    std::set<long> all = setOf("BitArray.complementToList", "A");
    EXPECT_EQ(std::ssize(all) + std::ssize(a), high - low + 1);
    all.merge(a);
    EXPECT_EQ(std::ssize(all), high - low + 1);
  }
}

// The script gives 0 as both bounds, so the array has the single index 0. The clone is taken
// before the bit is set in the original, and its copy must still be empty.
TEST_F(PackedData, ACloneOfASpaceGetsItsOwnBitArray) {
  define("Script", procedure(1, "putConstant 0 x1; callBI BitArray.new x1 x1 x1; unify x0 x1; return"));
  make("Space", "Space.new", "Script");
  make("Clone", "Space.clone", "Space");
  make("Original", "Space.merge", "Space");
  call("BitArray.set", "Original 0");
  make("Copy", "Space.merge", "Clone");
  EXPECT_EQ(call("BitArray.toList", "Original") + " " + call("BitArray.toList", "Copy"), "[0] nil");
}

TEST_F(PackedData, AnswersAndErrorsAreTheSameWhenAnInputComesLate) {
  make("Array", "BitArray.new", "2147483640 2147483647");
  make("Wider", "BitArray.new", "2147483639 2147483647");
  // The repeated 9 sets the same bit twice, which gives "1000000001".
  make("Bits", "BitString.make", "10 [0 9 9]");
  make("Ones", "BitString.make", "10 [0 1]");
  make("Short", "BitString.make", "9 [0 1]");
  make("Abc", "ByteString.make", "\"abcabc\"");
  make("Ab", "ByteString.make", "\"ab\"");
  make("High", "ByteString.make", "[200]");
  // An ending that starts with a space is matched against the end of the answer, any other against
  // the whole. Some rows fix the order of checks: strchr with offset 2 and character 300 reports
  // the offset, and with offset 0 the character. The search starts at the offset, so 97 in
  // "abcabc" from 1 is found at 3, and a slice stops before its second index.
  const struct {
    const char *builtin, *inputs, *ending;
  } rows[] = {
      {"BitArray.new", "5 4", "error(kernel('BitArray.new' 5 4))"},
      {"BitArray.new", "2147483647 2147483648", "error(kernel('BitArray.new' 2147483647 2147483648))"},
      {"BitArray.new", "1 a", " 'Int' 2 nil))"},
      {"BitArray.set", "Array 2147483648", "error(kernel('BitArray.index' <BitArray> 2147483648))"},
      {"BitArray.disjoint", "Array Wider", "error(kernel('BitArray.binop' <BitArray> <BitArray>))"},
      {"BitArray.conj", "Array Bits", " 'BitArray' 2 nil))"},
      {"BitArray.is", "Bits", "false"},

      {"BitString.make", "0 nil", "<BitString \"\">"},
      {"BitString.make", "~1 nil", " 'Int>0' 1 nil))"},
      {"BitString.make", "2147483648 nil", " 'Int>0' 1 nil))"},
      {"BitString.make", "8 a", " 'list of ints' 2 nil))"},
      {"BitString.make", "8 [8]", " 'list of small ints' 2 nil))"},
      {"BitString.make", "8 [_]", " 'list of small ints' 2 nil))"},
      {"BitString.conj", "Bits Ones", "<BitString \"1000000000\">"},
      {"BitString.disj", "Bits Ones", "<BitString \"1100000001\">"},
      {"BitString.disj", "Ones Short",
       "error(kernel('BitString.disj' widthMismatch <BitString \"1100000000\"> <BitString \"110000000\">))"},
      {"BitString.nega", "Bits", "<BitString \"0111111110\">"},
      {"BitString.put", "Bits 9 false", "<BitString \"1000000000\">"},
      {"BitString.put", "Bits 10 1", " bool 3 nil))"},
      {"BitString.get", "Bits 9", "true"},
      {"BitString.get", "Bits 10",
       "system(kernel('BitString.get' indexOutOfBound <BitString \"1000000001\"> 10))"},
      {"BitString.toList", "Bits", "[0 9]"},
      {"BitString.width", "Bits", "10"},
      {"Value.==", "Ones Short", "false"},

      {"ByteString.make", "[256]", " 'list of bytes' 1 nil))"},
      {"ByteString.make", "1|2", " 'list of chars' 1 nil))"},
      {"ByteString.get", "High 0", "200"},
      {"ByteString.get", "Ab ~1", "system(kernel('ByteString.get' indexOutOfBound <ByteString \"ab\"> ~1))"},
      {"ByteString.append", "Abc Ab", "<ByteString \"abcabcab\">"},
      {"ByteString.slice", "Abc 1 6", "<ByteString \"bcabc\">"},
      {"ByteString.slice", "Ab 2 2", "<ByteString \"\">"},
      {"ByteString.slice", "Ab 2 1",
       "system(kernel('ByteString.slice' indexOutOfBound <ByteString \"ab\"> 2 1))"},
      {"ByteString.slice", "Ab 0 3",
       "system(kernel('ByteString.slice' indexOutOfBound <ByteString \"ab\"> 0 3))"},
      {"ByteString.toString", "High", "[200]"},
      {"ByteString.toStringWithTail", "Ab [x]", "[97 98 x]"},
      {"ByteString.strchr", "Abc 1 97", "3"},
      {"ByteString.strchr", "High 0 200", "0"},
      {"ByteString.strchr", "Abc 4 97", "false"},
      {"ByteString.strchr", "Ab 2 300",
       "system(kernel('ByteString.strchr' indexOutOfBound <ByteString \"ab\"> 2))"},
      {"ByteString.strchr", "Ab 0 300", " char 3 nil))"},
      {"ByteString.cmp", "High Ab", "~1"},
      {"ByteString.cmp", "Abc Ab", "1"},
      {"ByteString.cmp", "Ab Ab", "0"},
      {"ByteString.width", "Bits", " 'ByteString' 1 nil))"},
  };
  for (const auto& [builtin, inputs, ending] : rows) {
    SCOPED_TRACE(builtin + " of "s + inputs);
    const std::string answer = call(builtin, inputs);
    // Of a type error, only the end is given.
    EXPECT_EQ(ending[0] == ' ' ? answer.substr(answer.size() - std::min(answer.size(), std::strlen(ending)))
                               : answer,
              ending);
    // Repeats the call once for each input, holding that one back. "Bits 10 1" has three inputs
    // and so three more calls.
    for (size_t late = 0; late < splitWords(inputs).size(); ++late) {
      const std::string early = callWithLateInput(builtin, inputs, late);
      if (early.ends_with(ending) && ending[0] == ' ') continue;  // An input before the late one is at fault.
      // Once the late input has arrived, the answer must be the very text that the call with all
      // inputs at hand gave.
      EXPECT_EQ(outcome(), answer) << "input " << late;
    }
  }
}

TEST_F(PackedData, EqualContentUnifiesAndSurvivesAPickle) {
  make("Full", "BitString.make", "3 [0 1 2]");
  make("Empty", "BitString.make", "3 nil");
  // The complement of three clear bits must equal a string made with all three set.
  call("BitString.nega", "Empty");
  EXPECT_EQ(call("Value.==", "Out Full"), "true");
  EXPECT_EQ(QX_BitStringGet(QX_getBitString(term("Full")), 2), 1);

  // The sv suffix keeps the length of two bytes. Without it the text would end at its leading
  // zero.
  define("Bytes", makeByteString("\0\xff"sv));
  QX_Datum datum{};
  ASSERT_EQ(QX_valueToDatum(term("Full#Bytes"), &datum), StatusProceed);
  // The value read back is unified with a freshly built pair of the originals, so StatusProceed
  // means equal content. The datum's memory belongs to the caller, who frees it.
  EXPECT_EQ(QX_datumToValue(datum, term("Full#Bytes")), StatusProceed);
  std::free(datum.data);
}

TEST_F(PackedData, TheReadersDistrustWidthAndPadding) {
  const auto read = [](ExtensionKind kind, std::string_view body) {
    MemoryReadStream stream(body);
    return qx_extension_unmarshal(kind, &stream);
  };
  make("Bits", "BitString.make", "9 [0 8]");
  // Width 9 takes two bytes and uses one bit of the second. The other seven bits are set here, and
  // must not keep the result from equalling bits 0 and 8.
  EXPECT_EQ(QX_unify(read(BitStringKind, "\x09\x01\xff"), term("Bits")), StatusProceed);
  // A hex escape swallows all hex digits that follow it, so the text behind one must not begin
  // with a digit or a letter from a to f.
  EXPECT_EQ(show(read(ByteStringKind, "\x02hi")), "<ByteString \"hi\">");
  // A refused body gives 0. The second one announces 9 but brings one byte, too few for 9 bits as
  // well as for 9 bytes.
  for (const std::string_view body :
       {""sv, "\x09\x01"sv, "\xff\xff\xff\xff\x07x"sv, "\xff\xff\xff\xff\x0fx"sv}) {
    EXPECT_EQ(read(BitStringKind, body), 0);
    EXPECT_EQ(read(ByteStringKind, body), 0);
  }
}

}  // namespace
