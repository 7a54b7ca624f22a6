// What the base builtins answer and raise, as tables. The capitalised names are the fixture's entities.
#include <set>

#include "terms/list.h"
#include "tests/emulator/builtins/builtin_test.h"

namespace {

// One case of a table. The inputs are terms separated by spaces, one for each input of the
// builtin. What the last field means depends on the table: an answer, a type with a position, a
// whole exception, or, for the character classes, runs of codes.
struct Row {
  const char* builtin;
  const char* inputs;
  const char* expected;
};

// Each row must give the same answer when one of its inputs is bound only after the call, because
// a second test runs this table that way; rows that depend on an input being unbound belong in the
// next table. A tilde is the minus sign. Int.div cuts towards zero, so ~7 by 2 gives ~3 with ~1
// left over. Float.round takes ties to the even neighbour: 2.5 gives 2.0 and 3.5 gives 4.0. Values
// next to 134217728 cross the limit above which Tuple.make refuses a width.
const Row Answers[] = {
    {"Value.wait", "f(_)", "ok"},
    {"Value.waitOr", "_ 1", "ok"},
    {"Value.waitQuiet", "1", "ok"},
    {"Value.type", "1|_", "tuple"},
    {"Value.type", "Dictionary", "dictionary"},
    {"Value.==", "f(X [1.5 4294967296]) f(X [1.5 4294967296])", "true"},
    {"Value.==", "f(_ a) f(_ b)", "false"},
    {"Value.==", "1 1.0", "false"},
    {"Value.\\=", "Cell Cell", "false"},
    {"Value.\\=", "Cycle 97|98|Cycle", "true"},
    {"Value.<", "ab b", "true"},
    {"Value.<", "2.0 2.0", "false"},
    {"Value.=<", "2.0 2.0", "true"},
    {"Value.>", "b b", "false"},
    {"Value.>", "4294967296 1", "true"},
    {"Value.>=", "~1 1", "false"},
    {"Value.>=", "a a", "true"},
    {"Value.min", "b a", "a"},
    {"Value.max", "~1.5 1.0", "1.0"},
    {"Value..", "h|t 2", "t"},
    {"Value..", "f(4294967296:big) 4294967296", "big"},
    {"Value..", "Chunk a", "1"},
    {"Value.hasFeature", "f(a:1) a", "true"},
    {"Value.hasFeature", "Array 1", "false"},
    {"Value.condSelect", "f(a:1) a none", "1"},
    {"Value.condSelect", "f(a:1) b none", "none"},
    {"Value.byNeedDot", "f(a:1) a", "1"},
    {"Value.future", "5", "5"},
    {"Value.!!", "f(a)", "f(a)"},
    {"Bool.not", "true", "false"},
    {"Bool.and", "true false", "false"},
    {"Bool.and", "true true", "true"},
    {"Bool.or", "false true", "true"},
    {"Bool.or", "false false", "false"},

    {"Record.label", "a|b", "'|'"},
    {"Record.label", "unit", "unit"},
    {"Record.width", "f(a b:c)", "2"},
    {"Record.arity", "f(b:1 a:2 x)", "[1 a b]"},
    {"Record.arity", "a|b", "[1 2]"},
    {"Record.arity", "a", "nil"},
    {"Record.waitOr", "f(a:_ b:3 c:4)", "b"},
    {"Record.adjoin", "f(a:1 b:2) g(b:3 c:4)", "g(a:1 b:3 c:4)"},
    {"Record.adjoin", "f(a b) '|'", "a|b"},
    {"Record.adjoin", "f g(1)", "g(1)"},
    {"Record.adjoinAt", "f 1 x", "f(x)"},
    {"Record.adjoinAt", "a|b 3 c", "'|'(a b c)"},
    {"Record.adjoinList", "f [a#1 a#2]", "f(a:2)"},
    {"Record.adjoinList", "f(a:0 b:0) [c#1 a#2]", "f(a:2 b:0 c:1)"},
    {"Record.adjoinList", "f(a:0) nil", "f(a:0)"},
    {"List.toRecord", "'|' [2#t 1#h]", "h|t"},
    {"List.toRecord", "f nil", "f"},
    {"Record.make", "f [2 1]", "f(_ _)"},
    {"Record.make", "f [b a]", "f(a:_ b:_)"},
    {"Record.clone", "f(a:1)", "f(a:_)"},
    {"Tuple.make", "'|' 2", "_|_"},
    {"Tuple.make", "f 0", "f"},
    {"Record.test", "a(x:1) a [x]", "true"},
    {"Record.test", "a(x:1) a [x y]", "false"},
    {"Record.test", "a(x:1) b [x]", "false"},
    {"Record.test", "h|t '|' [2 1]", "true"},
    {"Record.test", "5 a [x]", "false"},
    {"Record.testLabel", "h|t '|'", "true"},
    {"Record.testLabel", "1.0 a", "false"},
    {"Record.testFeature", "f(a:1) a", "true#1"},
    {"Record.testFeature", "f(a:1) b", "false#unit"},
    {"Record.aritySublist", "a(1) b(1 2)", "true"},
    {"Record.aritySublist", "b(1 2) a(1)", "false"},
    {"Record.aritySublist", "a(4294967296:x) b(c:1 4294967296:y)", "true"},
    {"Object.copyRecord", "f(a:1)", "f(a:1)"},

    {"Number.+", "1.5 2.25", "3.75"},
    {"Number.-", "1.5 2.25", "~0.75"},
    {"Number.*", "16384 16384", "268435456"},
    {"Number.~", "134217728", "~134217728"},
    {"Number.~", "0.0", "~0.0"},
    {"Number.abs", "~18446744073709551616", "18446744073709551616"},
    {"Number.abs", "~2.5", "2.5"},
    {"Number.abs", "3", "3"},
    {"Int.div", "~7 2", "~3"},
    {"Int.mod", "~7 2", "~1"},
    {"Int.+1", "134217727", "134217728"},
    {"Int.-1", "~134217727", "~134217728"},
    {"Int.toFloat", "~18446744073709551616", "~1.8446744e19"},
    {"Int.toString", "~12", "\"~12\""},
    {"Float./", "1.0 8.0", "0.125"},
    {"Float.fPow", "2.0 10.0", "1024.0"},
    {"Float.atan2", "1.0 0.0", "1.5707963"},
    {"Float.exp", "1.0", "2.7182818"},
    {"Float.log", "10.0", "2.3025851"},
    {"Float.sqrt", "2.0", "1.4142136"},
    {"Float.sin", "0.5", "0.47942554"},
    {"Float.cos", "0.5", "0.87758256"},
    {"Float.tan", "0.5", "0.54630249"},
    {"Float.asin", "0.5", "0.52359878"},
    {"Float.acos", "0.5", "1.0471976"},
    {"Float.atan", "0.5", "0.46364761"},
    {"Float.ceil", "~1.5", "~1.0"},
    {"Float.floor", "~1.5", "~2.0"},
    {"Float.round", "2.5", "2.0"},
    {"Float.round", "3.5", "4.0"},
    {"Float.round", "~2.5", "~2.0"},
    {"Float.round", "~3.5", "~4.0"},
    {"Float.toInt", "2.51", "3"},
    {"Float.toInt", "134217727.5", "134217728"},
    {"Float.toInt", "~1.0e20", "~100000000000000000000"},
    {"Float.toString", "~1.23456789e~10", "\"~1.23457e~10\""},
    {"String.toInt", "\"~0x1F\"", "~31"},
    {"String.toFloat", "\"~1.5e~2\"", "~0.015"},

    {"Atom.toString", "nil", "\"nil\""},
    {"String.toAtom", "\"a b\"", "'a b'"},
    {"Name.newUnique", "'true'", "true"},
    {"VirtualString.is", "a#1#1.5#\"s\"#(nil#Bytes)", "true"},
    {"VirtualString.is", "a#unit", "false"},
    {"VirtualString.is", "[97 0]", "false"},
    {"VirtualString.is", "97|b", "false"},
    {"VirtualString.is", "Cycle", "false"},
    {"VirtualString.is", "HashCycle", "false"},
    {"VirtualString.length", "12#~3#foo#nil#'#'#Bytes#[0] 100", "111"},
    {"Char.toAtom", "0", "''"},
    {"Char.toAtom", "97", "a"},

    {"Cell.access", "Cell", "old"},
    {"Array.low", "Array", "~1"},
    {"Array.high", "Array", "1"},
    {"Array.get", "Array ~1", "old"},
    {"Dictionary.get", "Dictionary key", "old"},
    {"Dictionary.condGet", "Dictionary key none", "old"},
    {"Dictionary.condGet", "Dictionary 1 none", "none"},
    {"Dictionary.member", "Dictionary 1", "false"},
    {"Dictionary.isEmpty", "Dictionary", "false"},
    {"Dictionary.entries", "Dictionary", "[key#old]"},
    {"Dictionary.toRecord", "f Dictionary", "f(key:old)"},
    {"Procedure.arity", "Add", "3"},
    {"Procedure.apply", "Add [1 2 3]", "ok"},
    {"Object.getClass", "Object", "Class"},
    {"Class.isLocking", "Class", "true"},
    {"Class.isSited", "Class", "false"},
    {"ForeignPointer.toInt", "Pointer", "18446744073709551600"},
};

// These look at an argument as it is now.
const Row ImmediateAnswers[] = {
    {"Value.isFree", "_", "true"},
    {"Value.isFree", "Future", "false"},
    {"Value.isFuture", "Future", "true"},
    {"Value.isKinded", "Digit", "true"},
    {"Value.isKinded", "_", "false"},
    {"Value.isDet", "Digit", "false"},
    {"Value.isDet", "f(_)", "true"},
    {"Value.status", "_", "free"},
    {"Value.status", "Future", "future"},
    {"Value.status", "Digit", "kinded(int)"},
    {"Value.status", "1.0", "det(float)"},
    {"Value.toVirtualString", "f(g(h(i)) b c) 2 2", "\"f(g(h(,,,)) b ,,,)\""},
    {"Record.hasLabel", "_", "false"},
    {"Record.hasLabel", "a", "true"},
    {"Record.test", "Digit a [x]", "false"},
    {"Record.testLabel", "Digit a", "false"},
    {"System.eq", "X X", "true"},
    {"System.eq", "_ _", "false"},
    {"System.eq", "1.0 1.0", "false"},
    {"System.printName", "Add", "'Number.\\'+\\''"},
    {"System.printName", "Class", "'Sample'"},
    {"System.printName", "Object", "''"},
    {"System.printName", "unit", "'unit'"},
    {"System.onToplevel", "", "true"},
};

// Many rows pair an unbound input with a wrong one, which fixes the order in which a builtin looks
// at its inputs. Int.div waits for its second input before it refuses 1.0 as the first, and
// Dictionary.get waits for the key before it refuses junk. Bool.and waits even though false
// already settles the answer. The table of type errors holds the opposite cases, such as Value..
// with a and an unbound feature, which raises at once.
const Row Waits[] = {
    {"Value.waitOr", "_ Future", "suspended"},
    {"Value.==", "f(_) f(_)", "suspended"},
    {"Value.=", "Future 1", "suspended"},
    {"Bool.and", "false _", "suspended"},
    {"Int.div", "1.0 _", "suspended"},
    {"Record.waitOr", "f(_ _)", "suspended"},
    {"Record.adjoinAt", "1 _ x", "suspended"},
    {"List.toRecord", "f [_#1 junk]", "suspended"},
    {"Record.make", "f a|_", "suspended"},
    {"String.is", "[97 _]", "suspended"},
    {"Array.get", "junk _", "suspended"},
    {"Dictionary.get", "junk _", "suspended"},
    {"Procedure.apply", "junk 1|_", "suspended"},
    {"Object.send", "m junk _", "suspended"},
};

// The expected type and the position.
const Row TypeErrors[] = {
    {"Value..", "1 a", "'Record or Chunk' 1"},
    {"Value..", "a _", "'Record or Chunk' 1"},
    {"Value..", "f(a) 1.0", "'Feature' 2"},
    {"Value.hasFeature", "Cell a", "'Record or Chunk' 1"},
    {"Value.condSelect", "Digit a none", "'Record or Chunk' 1"},
    {"Value.byNeed", "Add", "'Unary Procedure' 1"},
    {"Value.byNeedDot", "_ 1.0", "'Feature' 2"},
    {"Value.nameVariable", "_ unit", "'Atom' 2"},
    {"Value.toVirtualString", "x 1 a", "'Int' 3"},
    {"Value.<", "1 1.0", "'int, float or atom\nuniformly for all arguments' 0"},
    {"Value.max", "_ f(a)", "'int, float or atom\nuniformly for all arguments' 0"},
    {"Value.>=", "a unit", "'Comparable' 0"},
    {"Bool.not", "1", "'Bool' 1"},
    {"Bool.or", "true 1", "'Bool' 2"},
    {"Record.label", "Digit", "'Record' 1"},
    {"Record.width", "Digit", "'Record' 1"},
    {"Record.arity", "Chunk", "'Record' 1"},
    {"Record.hasLabel", "1", "'Record' 1"},
    {"Record.waitOr", "a", "'ProperRecord' 1"},
    {"Record.adjoin", "a 1", "'Record' 2"},
    {"Record.adjoinAt", "1 1.0 x", "'Feature' 2"},
    {"Record.adjoinList", "1 a#1|_", "'Record' 1"},
    {"Record.adjoinList", "1 [a#1#2]", "'finite list(Feature#Value)' 2"},
    {"List.toRecord", "f(a) nil", "'Literal' 1"},
    {"List.toRecord", "f [1.0#a]", "'finite list(Feature#Value)' 2"},
    {"Record.make", "_ Cycle", "'finite list(Feature)' 2"},
    {"Record.make", "Digit [a]", "'Literal' 1"},
    {"Record.clone", "1", "'Record' 1"},
    {"Record.toDictionary", "1", "'Record' 1"},
    {"Record.test", "a 1 [x]", "'Literal' 2"},
    {"Record.test", "a a nil", "'non-empty finite list(Feature)' 3"},
    {"Record.testLabel", "a 1", "'Literal' 2"},
    {"Record.testFeature", "1 a", "'Record or Chunk' 1"},
    {"Record.aritySublist", "a 1", "'Record' 2"},
    {"Tuple.make", "1 a", "'Int' 2"},
    {"Tuple.make", "1 ~1", "'Literal' 1"},
    {"Tuple.make", "f ~1", "'(non-negative small) Int' 2"},
    {"Tuple.make", "f 134217728", "'(non-negative small) Int' 2"},
    {"Number.+", "1 1.0", "'int or float\nuniformly for all arguments' 0"},
    {"Number.*", "_ a", "'int or float\nuniformly for all arguments' 0"},
    {"Number.abs", "a", "'Number' 1"},
    {"Int.+1", "1.0", "'int or float\nuniformly for all arguments' 0"},
    {"Int.div", "_ 0", "'Int' 0"},
    {"Int.mod", "_ 1.0", "'Int' 0"},
    {"Int.toFloat", "1.0", "'Int' 1"},
    {"Int.toString", "1.0", "'Int' 1"},
    {"Float./", "_ 1", "'Float' 0"},
    {"Float.sqrt", "4", "'Float' 1"},
    {"Float.toString", "4", "'Float' 1"},
    {"Float.toInt", "4", "'Float' 0"},
    {"Float.toInt", "1.0e999", "'Float' 0"},
    {"Float.toInt", "NaN", "'Float' 0"},
    {"String.toInt", "[49 0]", "'ProperString' 1"},
    {"String.toAtom", "Cycle", "'ProperString' 1"},
    {"Atom.toString", "unit", "atom 1"},
    {"Name.newUnique", "unit", "'Atom' 1"},
    {"VirtualString.length", "HashCycle 0", "'Virtual String' 1"},
    {"VirtualString.length", "a b", "'Int' 2"},
    {"VirtualString.toByteString", "abc 100 abc", "'Virtual String' 1"},
    {"VirtualString.toByteString", "abc ~4 abc", "'Virtual String' 1"},
    {"VirtualString.toByteString", "abc 0 f(x)", "'Virtual String' 3"},
    {"Char.isAlpha", "256", "'Char' 2"},
    {"Char.toUpper", "~1", "'Char' 2"},
    {"Cell.exchangeFun", "Port 1", "'Cell' 1"},
    {"Port.send", "Cell 1", "'Port' 1"},
    {"Array.new", "134217728 a x", "'Int' 2"},
    {"Array.new", "134217728 1 x", "smallInteger 1"},
    {"Array.put", "Array 1.0 x", "smallInteger 2"},
    {"Array.high", "Cell", "'Array' 1"},
    {"Dictionary.put", "Dictionary 1.0 x", "feature 2"},
    {"Dictionary.keys", "Array", "'Dictionary' 1"},
    {"Dictionary.toRecord", "f Array", "'Dictionary' 2"},
    {"Procedure.arity", "Object", "'Procedure' 1"},
    {"Procedure.apply", "junk Cycle", "'finite List' 2"},
    {"Procedure.apply", "junk nil", "'Procedure or Object' 1"},
    {"Chunk.new", "1", "'Record' 1"},
    {"Time.delay", "1.0", "'Int' 1"},
    {"Application.exit", "a", "'Int' 1"},
    {"System.showInfo", "f(x)", "'VirtualString' 1"},
    {"ForeignPointer.toInt", "1", "'ForeignPointer' 1"},
    {"Class.new", "description true true", "'Class Description' 1"},
    {"Class.isSited", "Object", "'Class' 1"},
    {"Object.@", "1.0", "'Feature' 1"},
    {"Object.@", "noSelf", "'Object' 0"},
    {"Object.send", "m Object Object", "'Class' 2"},
    {"Object.getClass", "Class", "'Object' 1"},
    {"Object.copyRecord", "1", "'Determined Record' 1"},
};

// The last field is the whole exception, wrapper included: a missing dictionary key is a system
// exception, while an index outside an array is an error. The array runs from ~1 to 1, so ~2 and 2
// are the nearest indices outside it. List.toRecord refuses a feature given twice, where
// Record.adjoinList lets the later value win. Exception.raise passes its value on as it is, and
// Exception.raiseError wraps it in error.
const Row Exceptions[] = {
    {"Value..", "h|t 3", "error(kernel('.' h|t 3))"},
    {"Value.byNeedDot", "f(a) b", "error(kernel('.' f(a) b))"},
    {"Value.=", "f(a) f(b)", "failure"},
    {"List.toRecord", "f [a#1 a#2]", "error(kernel(recordConstruction f [a#1 a#2]))"},
    {"Record.make", "f [b a b]", "error(kernel(recordConstruction f [b a b]))"},
    {"Record.test", "f f [a a]", "error(kernel(recordPattern f [a a]))"},
    {"Int.div", "4294967296 0", "error(kernel(div0 4294967296))"},
    {"Int.mod", "1 0", "error(kernel(mod0 1))"},
    {"String.toInt", "\"1 2\"", "error(kernel(stringNoInt \"1 2\"))"},
    {"String.toFloat", "\"1.5x\"", "error(kernel(stringNoFloat \"1.5x\"))"},
    {"Array.get", "Array ~2", "error(kernel(array Array ~2))"},
    {"Array.put", "Array 2 x", "error(kernel(array Array 2))"},
    {"Dictionary.get", "Dictionary 1", "system(kernel(dict Dictionary 1))"},
    {"Exception.raise", "oops(1)", "oops(1)"},
    {"Exception.raiseError", "oops(1)", "error(oops(1))"},
};

// Lets a failed check name its row, both where a row is streamed into an expectation and where it
// is given to SCOPED_TRACE.
std::ostream& operator<<(std::ostream& stream, const Row& row) {
  return stream << row.builtin << " of " << row.inputs;
}

// Runs the tables above against the builtins. Rows that answer or wait go through call, which
// gives the outcome as text; rows that raise go through caught, which gives the exception as a
// term that can be taken apart.
class Tables : public BuiltinTest {
 protected:
  void expectAnswers(std::span<const Row> rows) {
    // The expected text goes through show as well, so both sides are compared in the same written
    // form and a row need not match it letter by letter. A failed row does not stop the rows after
    // it.
    for (const Row& row : rows) EXPECT_EQ(call(row.builtin, row.inputs), show(row.expected)) << row;
  }

  // What a handler in the calling code is given.
  TermWord caught(const Row& row) {
    // A new variable for each row, so that an exception from an earlier row cannot be taken for
    // this one's.
    define("Caught", qx_makeVariable());
    // The exception arrives in x0. Unifying it with the variable carries it out of the emulated
    // code to the test.
    run(catching(callCode(row.builtin, row.inputs)) + "putConstant Caught x1; unify x0 x1");
    return term("Caught");
  }
};

TEST_F(Tables, Answers) {
  expectAnswers(Answers);
  expectAnswers(ImmediateAnswers);
  // A call that has to wait shows as the word suspended, so these rows need no check of their own.
  expectAnswers(Waits);
}

// Binding an input late must change only when the answer comes, not what it is. The tables of
// immediate answers and of waits are left out, since their results depend on what is unbound at
// the time of the call.
TEST_F(Tables, AnInputThatIsBoundLaterGivesTheSameAnswer) {
  for (const Row& row : Answers) {
    // One input at a time is late while the others are given at once. Value.min with b and a runs
    // twice, first with b late and then with a late. A row without inputs would not be run here at
    // all.
    for (size_t late = 0; late < splitWords(row.inputs).size(); ++late) {
      callWithLateInput(row.builtin, row.inputs, late);
      // A by-need answer is worked out only for someone who waits for it.
      run("putConstant Out x0; callBI Value.wait x0");
      // The outcome is read only after the wait above, so that it is the finished answer and not a
      // future.
      EXPECT_EQ(outcome(), show(row.expected)) << row << ", input " << late;
    }
  }
}

// The exception has the form error(kernel(type Name Arguments Type Position nil)). The test takes
// the inner record apart and checks each piece, so a row has to state only the type and the
// position.
TEST_F(Tables, TypeErrorsNameTheCallTheTypeAndThePosition) {
  for (const Row& row : TypeErrors) {
    // The checks below do not stream the row themselves, so this adds it to their messages.
    SCOPED_TRACE(row);
    const TermWord exception = caught(row);
    // The fields read below exist only in an exception of this form, so any other one ends the
    // test here.
    ASSERT_THAT(showException(exception), testing::StartsWith("error(kernel(type "));
    // The view is on the kernel record inside error. Its field 0 is the atom type, so the name of
    // the builtin is field 1.
    const RecordView error(qx_deref(RecordView(exception)[0]));
    const BuiltinConst* called = findBuiltin(row.builtin);
    EXPECT_EQ(qx_deref(error[1]), called->name);
    std::vector<TermWord> arguments = qx_listToVector(error[2]);
    // The list covers every argument of the call, while the row gives only the inputs. The full
    // length has to be checked before the cut, because resize would hide a list that is too long
    // or too short.
    ASSERT_EQ(std::ssize(arguments), called->arity());
    arguments.resize(called->inArity);
    // Brackets turn the inputs into one list term: 1 a is compared as [1 a].
    EXPECT_EQ(show(qx_makeList(arguments)), show("[" + std::string(row.inputs) + "]"));
    // The row's type and position are closed with nil, which must be the record's last field:
    // 'Int' 2 becomes ['Int' 2 nil].
    EXPECT_EQ(show(qx_makeList({error[3], error[4], error[5]})),
              show("[" + std::string(row.expected) + " nil]"));
  }
}

TEST_F(Tables, Exceptions) {
  // Here the whole exception is compared, so the wrapper and the culprit terms count as well.
  for (const Row& row : Exceptions) EXPECT_EQ(showException(caught(row)), show(row.expected)) << row;
}

// Pairs every type test with every sample, so a test that accepts too much fails just like one
// that accepts too little.
TEST_F(Tables, EachTypeTestAcceptsItsOwnValuesOnly) {
  // Each sample is listed with all the types it belongs to. Close pairs mark the borders: f(a) is
  // a tuple but f(a:1) only a record, and 255 is a character but 4294967296 is not. The list [0
  // 255] is a string but no virtual string, since it holds a zero. Ports, locks, arrays,
  // dictionaries, objects and classes count as chunks too.
  const std::pair<const char*, std::set<std::string>> samples[] = {
      {"a", {"Atom", "Literal", "Tuple", "Record", "VirtualString"}},
      {"nil", {"Atom", "Literal", "Tuple", "Record", "VirtualString", "String"}},
      {"unit", {"Name", "Unit", "Literal", "Tuple", "Record"}},
      {"false", {"Name", "Bool", "Literal", "Tuple", "Record"}},
      {"[0 255]", {"Tuple", "Record", "String"}},
      {"f(a)", {"Tuple", "Record"}},
      {"f(a:1)", {"Record"}},
      {"255", {"Int", "Number", "Char", "VirtualString"}},
      {"4294967296", {"Int", "Number", "VirtualString"}},
      {"1.0", {"Float", "Number", "VirtualString"}},
      {"Bytes", {"VirtualString"}},
      {"Add", {"Procedure"}},
      {"Cell", {"Cell"}},
      {"Pointer", {"ForeignPointer"}},
      {"Chunk", {"Chunk"}},
      {"Port", {"Port", "Chunk"}},
      {"Lock", {"Lock", "Chunk"}},
      {"Array", {"Array", "Chunk"}},
      {"Dictionary", {"Dictionary", "Chunk"}},
      {"Object", {"Object", "Chunk"}},
      {"Class", {"Class", "Chunk"}},
  };
  // The types to test are gathered from the samples, so a new type is covered as soon as one
  // sample names it, and every other sample is then expected to fail its test.
  std::set<std::string> types;
  for (const auto& [sample, own] : samples) types.insert(own.begin(), own.end());
  for (const std::string& type : types) {
    // An unbound variable has no type yet, so each test must wait and not answer false.
    EXPECT_EQ(call(type + ".is", "_"), "suspended") << type;
    for (const auto& [sample, own] : samples) {
      // The name of the builtin is built from the type: Atom gives Atom.is.
      EXPECT_EQ(call(type + ".is", sample), own.contains(type) ? "true" : "false") << type << " " << sample;
    }
  }
}

// The codes for which a builtin answers something, as runs.
class Characters : public BuiltinTest {
 protected:
  // Walks the codes in order and joins neighbours that are wanted into runs. If 65 to 90 are
  // wanted, the run opens at 65 and is written as 65-90 when 91 turns out not to be; a lone 127
  // becomes 127-127. At least one code must be wanted, since there is otherwise no leading space
  // to cut off.
  std::string codesWhere(const char* builtin, auto isWanted) {
    std::string runs;
    // The first code of the open run, or -1 while none is open.
    int first = -1;
    // Goes one step past the last character, so that a run reaching 255 is still closed.
    for (int code = 0; code <= 256; ++code) {
      // The bound is tested first, which keeps the builtin from being called with 256; that is no
      // character and would raise a type error.
      const bool wanted = code < 256 && isWanted(code, call(builtin, std::to_string(code)));
      if (wanted && first < 0) first = code;
      // Nothing is written inside a run or between runs, only at the first unwanted code after a
      // run.
      if (wanted || first < 0) continue;
      // The exchange hands over the start of the run and marks it closed in the same step.
      runs += " " + std::to_string(std::exchange(first, -1)) + "-" + std::to_string(code - 1);
    }
    // Each run was written with a space before it, so the first character is dropped.
    return runs.substr(1);
  }
};

TEST_F(Characters, AreClassifiedAsLatin1) {
  // The rows are used differently here: the builtin, the answer that makes a code count, and the
  // runs of such codes. The classes have to fit together. Letters, digits and punctuation add up
  // to the graphic characters, where 215 and 247 are the punctuation between the accented letters.
  // The printable characters are the graphic ones with the spaces 32 and 160.
  const Row classes[] = {
      {"Char.isAlNum", "true", "48-57 65-90 97-122 192-214 216-246 248-255"},
      {"Char.isAlpha", "true", "65-90 97-122 192-214 216-246 248-255"},
      {"Char.isCntrl", "true", "0-31 127-127"},
      {"Char.isDigit", "true", "48-57"},
      {"Char.isGraph", "true", "33-126 161-255"},
      {"Char.isLower", "true", "97-122 223-246 248-255"},
      {"Char.isPrint", "true", "32-126 160-255"},
      {"Char.isPunct", "true", "33-47 58-64 91-96 123-126 161-191 215-215 247-247"},
      {"Char.isSpace", "true", "9-13 32-32 160-160"},
      {"Char.isUpper", "true", "65-90 192-214 216-222"},
      {"Char.isXDigit", "true", "48-57 65-70 97-102"},
      {"Char.type", "other", "0-8 14-31 127-159"},
      {"Char.type", "space", "9-13 32-32 160-160"},
      {"Char.type", "upper", "65-90 192-214 216-222"},
  };
  for (const auto& [builtin, wanted, codes] : classes) {
    // The answer is a std::string, so this compares the characters of the two texts and not their
    // addresses.
    EXPECT_EQ(codesWhere(builtin, [text = wanted](int, const std::string& got) { return got == text; }),
              codes);
  }
  // Makes a test for codes whose answer lies the given distance away. The answer is read as a
  // number, so it fits only builtins that return a code.
  const auto movedBy = [](int distance) {
    return [=](int code, const std::string& got) { return std::stoi(got) == code + distance; };
  };
  // Upper case lies 32 below lower case: 65 becomes 97. The gap at 215 is a sign that has no case.
  EXPECT_EQ(codesWhere("Char.toLower", movedBy(32)), "65-90 192-214 216-222");
  // The codes 223 and 255 are lower case but are missing here, because Latin-1 has no upper-case
  // form 32 below them.
  EXPECT_EQ(codesWhere("Char.toUpper", movedBy(-32)), "97-122 224-246 248-254");
  // These runs and those of the line before cover 0 to 255 without overlap, so every code either
  // moves by exactly 32 or stays as it is.
  EXPECT_EQ(codesWhere("Char.toUpper", movedBy(0)), "0-96 123-223 247-247 255-255");
}

}  // namespace
