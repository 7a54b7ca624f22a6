/*
 * Checks the terms themselves: integers and their text, the order of features, the sharing of
 * arities, record updates, message defaults, virtual strings and the printer. Most tests are
 * tables of cases built with the fixture's helpers and compared by printed text, so an error in
 * the printer can show up in tests of other operations. Some terms are built first and then
 * overwritten in place to make them cyclic, which is the reason why the order of steps matters
 * there.
 */
#include <cmath>

#include "terms/object.h"
#include "terms/virtual_string.h"
#include "tests/emulator/terms/term_store.h"

namespace {

using Terms = TermStoreTest;

TEST_F(Terms, IntegersAreSmallExactlyWithinTheSymmetricRange) {
  // The last value would look like 1 if it were cut to 32 bits, so it catches a test for smallness
  // that drops the upper half.
  const std::pair<long, bool> cases[] = {{SmallIntMax, true},
                                         {SmallIntMin, true},
                                         {SmallIntMax + 1, false},
                                         {SmallIntMin - 1, false},
                                         {(1L << 32) + 1, false}};
  for (const auto& [value, small] : cases) {
    EXPECT_EQ(qx_isSmallInt(integer(value)), small) << value;
    // The way through a big integer has to end in the same form: a value within the range must
    // come back small.
    EXPECT_EQ(qx_isSmallInt(qx_normalizeBigInt(qx_bigIntFromLong(value))), small) << value;
    EXPECT_EQ(qx_clampInt(integer(value), INT64_MIN, INT64_MAX), value);
  }
}

TEST_F(Terms, IntegerTextIsReadInEveryRadix) {
  const std::pair<const char*, const char*> cases[] = {
      {"~17", "~17"},   {"0x1F", "31"},
      {"0b101", "5"},   {"017", "15"},
      {"0", "0"},       {"~0x10", "~16"},
      {"0x", nullptr},  {"08", nullptr},
      {"", nullptr},    {"1 2", nullptr},
      {"~-5", nullptr}, {"0x-5", nullptr},
      {"12a", nullptr}, {"0x10000000000000000", "18446744073709551616"}};
  for (const auto& [text, expected] : cases) {
    const TermWord value = qx_intFromText(text);
    // Text that is no integer gives 0, shown here as a null pointer, which EXPECT_STREQ accepts as
    // equal to another null. "017" is octal, 8 + 7 = 15, so "08" is refused for its digit.
    EXPECT_STREQ(value ? qx_numberText(value).c_str() : nullptr, expected) << text;
  }
}

TEST_F(Terms, FeaturesHaveOneTotalOrder) {
  const TermWord copyable = qx_makeCopyableName("n");
  // Integers come first by value, then names, then atoms by text. Initialisers in braces run from
  // left to right, so the names are made in the order listed, except for copyable: it is older
  // than the two plain names before it and still follows them.
  const TermWord ascending[] = {
      integer(-(1L << 40)),  integer(-1),           integer(5), integer(1L << 40),
      qx_makeName(nullptr),  qx_makeName(nullptr),  copyable,   qx_copyName(copyable),
      qx_copyName(copyable), qx_makeNamedName("n"), atom(""),   atom("a")};
  for (size_t i = 0; i < std::size(ascending); ++i) {
    for (size_t j = 0; j < std::size(ascending); ++j) {
      // The expected value is -1, 0 or 1, so this also demands that swapping the arguments flips
      // the sign and that only a feature itself compares as equal.
      EXPECT_EQ(featureCmp(ascending[i], ascending[j]), (i > j) - (i < j)) << i << ' ' << j;
    }
  }
}

TEST_F(Terms, EqualRecordsShareOneArityAlsoAfterManyNames) {
  const TermWord first = qx_makeName(nullptr);
  for (int i = 1; i < 70'000; ++i) {
    const TermWord name = qx_makeName(nullptr);
    const TermWord a =
        qx_makeRecord(atom("r"), {{first, atoms::nil}, {name, name}, {integer(1L << 40), name}});
    const TermWord b =
        qx_makeRecord(atom("r"), {{integer(1L << 40), name}, {name, name}, {first, atoms::nil}});
    // The two records list their fields in opposite order, and each makes its own big integer 1 <<
    // 40. One shared arity means that features are sorted and that such integers are matched by
    // value.
    ASSERT_EQ(qx_record(a)->arity, qx_record(b)->arity);
    ASSERT_EQ(qx_recordField(a, name), name);
  }
}

TEST_F(Terms, AdjoiningGivesTheOneFormOfEachRecord) {
  const TermWord a = atom("a");
  const TermWord f = qx_makeRecord(atom("f"), {{a, integer(1)}, {integer(1), a}});
  // The first case completes a list cell and has to become a real pair, while a third field turns
  // a pair into an ordinary record. In a full adjoin the label and fields of the second record
  // win: 7 and 8 are its own, and a:1 remains from f.
  const std::pair<TermWord, const char*> cases[] = {
      {qx_recordAdjoinAt(qx_makeTuple(atoms::cons, {a}), integer(2), atoms::nil), "[a]"},
      {qx_recordAdjoinAt(qx_makePair(a, a), integer(3), a), "'|'(a a a)"},
      {qx_recordAdjoinAt(atom("f"), integer(1), a), "f(a)"},
      {qx_recordAdjoinAt(f, a, integer(2)), "f(a a:2)"},
      {qx_recordAdjoin(f, qx_makeTuple(atom("g"), {integer(7), integer(8)})), "g(7 8 a:1)"},
      {qx_recordAdjoin(f, atom("g")), "g(a a:1)"},
      {f, "f(a a:1)"}};
  // The last case prints f after all the updates, which shows that they made new records and left
  // their argument as it was.
  for (const auto& [record, text] : cases) EXPECT_EQ(qx_termText(record), text);
  EXPECT_TRUE(qx_isPair(cases[0].first));
}

TEST_F(Terms, AFieldThatIsAVariableIsSharedAndNeverOverwritten) {
  const TermWord record = qx_makeFreshRecord(atom("f"), ArityWord::tuple(1));
  const TermWord variable = RecordView(record)[0];
  EXPECT_EQ(qx_follow(RecordView(qx_recordCopy(record))[0]), variable);
  // The new value goes into a new record. Had it been bound to the variable instead, the original
  // would have changed with it, which the next check rules out.
  EXPECT_EQ(qx_termText(qx_recordReplaceFeature(record, integer(1), atoms::nil)), "f(nil)");
  EXPECT_FALSE(qx_isDetermined(variable));
}

TEST_F(Terms, DefaultsCompleteAMessageOrRejectIt) {
  auto* cls = heapNew<ClassRecord>(nullptr);
  cls->defaults = heapNew<DictionaryConst>(nullptr);
  const TermWord a = atom("a"), b = atom("b"), c = atom("c"), one = integer(1), two = integer(2);
  // Stores the defaults under label a, offers the values x, y, z for the given features, and
  // prints the array as it was filled in place. It has three entries because the completed
  // messages have up to three fields.
  const auto complete = [&](TermWord defaults, std::vector<TermWord> features) -> std::string {
    cls->defaults->put(a, defaults);
    TermWord values[] = {atom("x"), atom("y"), atom("z")};
    if (!qx_classFillDefaults(cls, a, ArityWord::of(features), values)) return "rejected";
    return qx_termText(qx_makeList(values));
  };
  const TermWord named = qx_makeRecord(a, {{a, names::ooDefaultVar}, {b, names::ooRequiredArg}, {c, one}});
  // Feature b receives x, the first value. The default for a asks for a fresh variable, printed as
  // _, and c takes its default 1.
  EXPECT_EQ(complete(named, {b}), "[_ x 1]");
  EXPECT_EQ(complete(named, {b, c}), "[_ x y]");
  // Rejected because b is required and not given. The next case gives b but also d, which the
  // defaults do not know.
  EXPECT_EQ(complete(named, {a, c}), "rejected");
  EXPECT_EQ(complete(named, {b, atom("d")}), "rejected");
  EXPECT_EQ(complete(qx_makeTuple(a, {names::ooRequiredArg, two, one}), {one}), "[x 2 1]");
  EXPECT_EQ(complete(qx_makeTuple(a, {one, two, names::ooRequiredArg}), {one}), "rejected");
  // Giving 1 and 3 leaves a gap at 2, which is rejected although 2 has a default.
  EXPECT_EQ(complete(qx_makeTuple(a, {one, two, one}), {one, integer(3)}), "rejected");
  EXPECT_EQ(complete(qx_makeTuple(a, {one, two, one}), {one, two, integer(3), integer(4)}), "rejected");
}

TEST_F(Terms, VirtualStringsMayBeDeepAndSharedButNotCyclic) {
  const TermWord shared = qx_makeHashPair(integer(-3), qx_makeString("b"));
  TermWord nest = qx_makeTuple(atoms::hash, {shared, atoms::nil, qx_makeFloat(1.5), shared});
  // Each round adds a level whose second part, the atom #, contributes no text. The result is that
  // of the innermost tuple: ~3b, nothing for nil, 1.5, and ~3b again.
  for (int i = 0; i < 300'000; ++i) nest = qx_makeHashPair(nest, atoms::hash);
  std::string text;
  EXPECT_TRUE(qx_readVirtualString(nest, &text).isProper());
  EXPECT_EQ(text, "~3b1.5~3b");

  const TermWord variable = qx_makeVariable();
  const TermWord open = qx_makeHashPair(nest, qx_makeHashPair(atom("a"), qx_makeString("c", variable)));
  // The string c ends in an unbound variable, so reading stops there and names the variable. Once
  // that is bound to a string ending in itself, the same term is invalid.
  EXPECT_EQ(qx_readVirtualString(open, nullptr).unbound, variable);
  *qx_refCell(variable) = qx_makeString("de", variable);
  EXPECT_EQ(qx_readVirtualString(open, nullptr).verdict, ListShape::Invalid);
  // Closes a cycle through the part that occurs twice. Meeting it twice was fine before, so the
  // reader has to tell sharing from a cycle.
  qx_record(shared)->fields()[1] = nest;
  EXPECT_EQ(qx_readVirtualString(nest, nullptr).verdict, ListShape::Invalid);
}

TEST_F(Terms, EveryKindPrintsInTheLanguagesSyntax) {
  const TermWord a = atom("a");
  const TermWord partial = qx_makePair(a, qx_makeVariable());
  const std::pair<TermWord, const char*> cases[] = {
      {integer(-3), "~3"},
      {integer(-(1L << 40)), "~1099511627776"},
      {qx_makeFloat(-3), "~3.0"},
      {qx_makeFloat(1e20), "1.0e20"},
      {qx_makeFloat(1.5e-7), "1.5e~07"},
      {qx_makeFloat(-INFINITY), "~inf"},
      {qx_makeFloat(-NAN), "nan"},
      {qx_makeList({atom("Foo"), atom(""), atom("end"), atom("true")}), "['Foo' '' 'end' 'true']"},
      {atom("it's\n\\\x80\x01"), R"('it\'s\n\\\200\001')"},
      {atom("\xe9t\xe9_1"), "\xe9t\xe9_1"},
      {qx_makeList({names::true_, names::unit, qx_makeName(nullptr), qx_makeNamedName("n")}),
       "[true unit <N> <N: n>]"},
      {qx_makePair(partial, partial), "(a|_)|a|_"},
      {qx_makeIntList(5), "1|2|3|4|,,,|,,,"},
      {qx_makeHashPair(qx_makeHashPair(a, a), partial), "(a#a)#(a|_)"},
      {qx_makeTuple(atoms::hash, {a}), "'#'(a)"},
      {qx_makeTuple(atoms::hash, {a, a, a, a, a}), "'#'(a a a a ,,,)"},
      {qx_makeRecord(a, {{integer(1), a}, {integer(3), a}, {a, a}}), "a(a 3:a a:a)"},
      {qx_makeTuple(a, {qx_makeTuple(a, {qx_makeTuple(a, {partial, qx_makeHashPair(a, a)})})}),
       "a(a(a(,,,|,,, '#'(,,,))))"},
      {BuiltinConst::make("Value.'='", 2, 0, nullptr, false)->term(), "<P/2 Value.'='>"},
      {heapNew<CellConst>(nullptr, a)->term(), "<Cell>"},
      {heapNew<ClassRecord>(nullptr)->term(),
       "<C: ?"
       "?"
       "?>"},
      {0, "<Null pointer>"},
      {currentHomeWord, "<Qx_Dereferenced variable>"}};
  // The limits are depth 3 and width 4. A tuple of five fields thus shows four and then ,,, for
  // the rest.
  for (const auto& [term, text] : cases) EXPECT_EQ(qx_termText(term, 3, 4), text);
}

TEST_F(Terms, CyclicAndMillionDeepTermsPrint) {
  const TermWord cycle = qx_makeTuple(atom("f"), {atoms::nil});
  qx_record(cycle)->fields()[0] = cycle;
  // Depth counts from 0, so a limit of 2 shows three levels.
  EXPECT_EQ(qx_termText(cycle, 2), "f(f(f(,,,)))");
  // That makes 1,000,001 levels of three characters each, the letter and two brackets, plus three
  // for the innermost ,,, and so 3,000,006.
  EXPECT_EQ(qx_termTextSize(cycle, 1'000'000, 5), 3'000'006u);
}

}  // namespace
