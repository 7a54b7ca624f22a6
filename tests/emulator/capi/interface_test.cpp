// The functions of the C interface, called directly.

#include <gmock/gmock.h>

#include <climits>
#include <cstring>

#include "include/qx.h"
#include "machine/variable.h"
#include "support/config.h"
#include "tests/support/machine/machine_test.h"

namespace {

using testing::HasSubstr;

class Interface : public MachineTest {
 protected:
  // The term behind a reference, as a module may get it.
  TermWord indirect(std::string_view text) { return qx_makeCell(term(text)); }

  // A result of 0 is how the interface says that it has no term. It can't be printed, so the
  // tables below name it in words.
  static std::string shown(TermWord term) { return term ? show(term) : "no term"; }

  // What the action writes to both standard streams.
  static std::string messagesOf(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    // What went to stdout comes first in the result, whatever the order of writing was, so a row
    // can't check how the two streams interleave.
    const std::string errors = testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout() + errors;
  }
};

TEST_F(Interface, EachTypeTestAcceptsItsOwnTermsOnly) {
  define("Name", QX_newName());
  define("Cell", QX_newCell(QX_unit()));
  define("Port", QX_newPort(QX_newVariable()));
  define("Chunk", QX_newChunk(term("a(1)")));
  define("Bytes", QX_mkByteString("ab", 2));
  define("Heap", QX_makeHeapChunk(3));
  define("Foreign", QX_makeForeignPointer(this));
  // These have no maker among the calls above, so builtins create them, and each result is taken
  // from Out before the next call replaces it.
  for (const auto& [name, builtin, inputs] : {std::tuple{"Bits", "BitString.make", "1 nil"},
                                              {"Thread", "Thread.this", ""},
                                              {"Dictionary", "Dictionary.new", ""}}) {
    call(builtin, inputs);
    define(name, term("Out"));
  }
  const char* terms =
      "X a nil '#' Name true false unit 1 4294967296 1.5 a|b a#b a#b#c '#'(x:1) f(1) $Value.wait Cell Port "
      "Chunk "
      "Dictionary Bytes Bits Heap Thread Foreign";
  // Each test is paired with the exact subset of the terms that it must accept. Literals count as
  // tuples and records of no fields, and '#' also as a pair, while '#'(x:1) is a record but
  // neither tuple nor pair. A port is a chunk, but a cell is not.
  const std::pair<int (*)(TermWord), const char*> tests[] = {
      {QX_isVariable, "X"},
      {QX_isAtom, "a nil '#'"},
      {QX_isName, "Name true false unit"},
      {QX_isLiteral, "a nil '#' Name true false unit"},
      {QX_isBool, "true false"},
      {QX_isTrue, "true"},
      {QX_boolToC, "true"},
      {QX_isFalse, "false"},
      {QX_isUnit, "unit"},
      {QX_isNil, "nil"},
      {QX_isCons, "a|b"},
      {QX_isPair, "'#' a#b a#b#c"},
      {QX_isPair2, "a#b"},
      {QX_isTuple, "a nil '#' Name true false unit a|b a#b a#b#c f(1)"},
      {QX_isRecord, "a nil '#' Name true false unit a|b a#b a#b#c '#'(x:1) f(1)"},
      {QX_isSmallInt, "1"},
      {QX_isBigInt, "4294967296"},
      {QX_isInt, "1 4294967296"},
      {QX_isFloat, "1.5"},
      {QX_isNumber, "1 4294967296 1.5"},
      {QX_isFeature, "a nil '#' Name true false unit 1 4294967296"},
      {QX_isProcedure, "$Value.wait"},
      {QX_isCell, "Cell"},
      {QX_isPort, "Port"},
      {QX_isDictionary, "Dictionary"},
      {QX_isChunk, "Port Chunk Dictionary Heap Thread"},
      {QX_isExtension, "Bytes Bits Heap Thread"},
      {QX_isByteString, "Bytes"},
      {QX_isBitString, "Bits"},
      {QX_isHeapChunk, "Heap"},
      {QX_isThread, "Thread"},
      {QX_isForeignPointer, "Foreign"},
  };
  for (const auto& [test, expected] : tests) {
    std::vector<std::string_view> accepted = splitWords(terms);
    // The words that the test rejects are removed and the others keep their order, so an expected
    // list must name its terms in the order of the full one. Passing the terms through a reference
    // checks that the tests follow it.
    std::erase_if(accepted, [&, test = test](std::string_view text) { return !test(indirect(text)); });
    EXPECT_EQ(accepted, splitWords(expected));
  }
  EXPECT_EQ(shown(QX_termType(indirect("X"))) + shown(QX_termType(indirect("Heap"))), "variableheapChunk");
  EXPECT_EQ(QX_getForeignPointer(indirect("Foreign")), this);
}

TEST_F(Interface, ListTestsNameTheVariableThatStopsThem) {
  // Cycle is an endless list of 97 and Nest a pair that contains itself. Every test that meets
  // them has to notice this and answer instead of running on.
  bind("Cycle#Nest", "(97|Cycle)#(a#Nest)");
  const struct {
    int (*test)(TermWord, TermWord*);
    const char* text;
    int answer;
    // A row without a name expects no variable to be reported. Thus [97 X] depends on X, but [256
    // X] is already wrong at 256 whatever X becomes, and [X a] is a list even with an unknown
    // element.
    const char* unbound = nullptr;
  } rows[] = {
      {QX_isList, "[X a]", 1},
      {QX_isList, "a|X", 0, "X"},
      {QX_isList, "Cycle", 0},
      {QX_isString, "[0 255]", 1},
      {QX_isString, "[97 X]", 0, "X"},
      {QX_isString, "[256 X]", 0},
      {QX_isProperString, "[97 0]", 0},
      {QX_isVirtualString, "a#~3#\"bc\"#1.5", 1},
      {QX_isVirtualString, "a#X#Y", 0, "X"},
      {QX_isVirtualString, "[0]", 0},
      {QX_isVirtualString, "unit", 0},
      {QX_isVirtualString, "Nest", 0},
  };
  for (const auto& row : rows) {
    // The start value is neither 0 nor a variable, so the comparison fails if the test leaves the
    // place untouched. A definite answer must clear it to 0.
    TermWord unbound = QX_unit();
    EXPECT_EQ(row.test(indirect(row.text), &unbound), row.answer) << row.text;
    EXPECT_EQ(unbound, row.unbound ? term(row.unbound) : 0) << row.text;
    // The same question is asked with a direct term and without a place for the variable, which
    // must be allowed and change nothing in the answer.
    EXPECT_EQ(row.test(term(row.text), nullptr), row.answer) << row.text;
  }
  EXPECT_EQ(QX_length(term("[a b]")), 2);
  // A cyclic list has no length, which is told by -1.
  EXPECT_EQ(QX_length(term("Cycle")), -1);
}

TEST_F(Interface, NumbersSaturateAndParse) {
  // 134217727 is the largest small integer; -134217728 already needs a big one.
  EXPECT_TRUE(QX_isSmallInt(QX_int(134217727)) && QX_isBigInt(QX_int(-134217728)));
  EXPECT_EQ(shown(QX_unsignedInt(UINT_MAX)), "4294967295");
  EXPECT_EQ(shown(QX_unsignedLong(ULONG_MAX)), "18446744073709551615");
  // Both numbers are 2 to the power of 40 in size, beyond an int, and end at the nearest limit
  // instead of wrapping round.
  EXPECT_EQ(QX_intToC(indirect("1099511627776")), INT_MAX);
  EXPECT_EQ(QX_intToC(indirect("~1099511627776")), INT_MIN);
  EXPECT_EQ(QX_intToCulong(indirect("1099511627776")), UINT_MAX);
  // A negative number has no unsigned counterpart and becomes 0.
  EXPECT_EQ(QX_intToCulong(indirect("~5")), 0);
  EXPECT_EQ(QX_floatToC(indirect("~2.5")), -2.5);
  // Integers sort before atoms, the same order in which the features of a record are laid out.
  EXPECT_EQ(QX_featureCmp(indirect("5"), indirect("a")), -1);

  // The whole text must be one number, so "1 2" gives no term. A leading 0 means octal: 017 is 15,
  // and 08 fails at its 8. The prefix 0x needs a digit after it, and a second sign, as in "~-5",
  // is refused.
  const std::pair<const char*, const char*> numbers[] = {
      {"~17", "~17"},     {"0x1F", "31"},     {"0b101", "5"},      {"017", "15"},   {"~0x10", "~16"},
      {"0", "0"},         {"0x", "no term"},  {"08", "no term"},   {"", "no term"}, {nullptr, "no term"},
      {"1 2", "no term"}, {"~-5", "no term"}, {"~2.5e~1", "~0.25"}};
  for (const auto& [text, expected] : numbers) EXPECT_EQ(shown(QX_CStringToNumber(text)), expected);
  // The parsers return the place where the number ends, so the rest of the text can be read from
  // there. For "1.e", which makes no float, the result is null.
  EXPECT_STREQ(QX_parseInt("~12ab"), "ab");
  EXPECT_STREQ(QX_parseFloat("1.5e~3x"), "x");
  EXPECT_STREQ(QX_parseFloat("1.e"), nullptr);
}

// QX_stringToC stops at the first element that it can't convert and returns the text up to there,
// while QX_virtualStringToC skips such a part and goes on. So a#unit#X#b still gives "ab", with
// one warning for unit and one for the variable.
TEST_F(Interface, TextConversionsKeepWhatTheyCanAndReportTheRest) {
  // The middle byte is 0, so this text can be checked only by its length, not as a C string.
  define("Bytes", QX_mkByteString("x\0y", 3));
  bind("Cycle#Nest", "(97|Cycle)#(''#Nest)");
  const struct {
    const char* (*convert)(TermWord, int*);
    const char* term;
    std::string text;
    const char* message = "";
  } rows[] = {
      {QX_stringToC, "[104 255]", "h\xff"},
      {QX_stringToC, "[104 0]", "h", "*** no small int 0 in string [104 0]\n"},
      {QX_stringToC, "[104 a]", "h", "*** no small int a in string [104 a]\n"},
      {QX_stringToC, "104|105|X", "hi", "*** no string 104|105|_\n"},
      {QX_virtualStringToC, "a#~3#\"bc\"#nil#1.5", "a~3bc1.5"},
      {QX_virtualStringToC, "[0]#Bytes", std::string("\0x\0y", 4)},
      {QX_virtualStringToC, "a#unit#X#b", "ab",
       "*** Warning: no virtual string: unit\n*** Warning: no virtual string: _\n"},
      {QX_virtualStringToC, "nil", ""},
      {QX_vsToC, "nil", "nil"},
      {QX_vsToC, "a#1", "a1"},
  };
  for (const auto& row : rows) {
    // A conversion that forgot to store the length would leave -1, and the comparison below would
    // then see an empty text and fail.
    int length = -1;
    const char* text = nullptr;
    EXPECT_EQ(messagesOf([&] { text = row.convert(indirect(row.term), &length); }), row.message);
    // One byte more than the length is compared, which checks that a terminating 0 follows even
    // where the text itself contains zeros.
    EXPECT_EQ(std::string(text, length + 1), row.text + '\0');
  }
  // The length is optional, and a cyclic term must end in a message here instead of filling
  // memory. The message is checked in part, since it also prints the term.
  EXPECT_THAT(messagesOf([&] { QX_stringToC(term("Cycle"), nullptr); }), HasSubstr("no string"));
  EXPECT_THAT(messagesOf([&] { QX_virtualStringToC(term("Nest"), nullptr); }),
              HasSubstr("no virtual string"));

  // This text is looked at again after two further conversions. Callers may hold several results
  // at a time, so a later call must not overwrite an earlier one so soon.
  const char* first = QX_virtualStringToC(term("\"one\""), nullptr);
  EXPECT_STREQ(QX_stringToC(QX_string("two"), nullptr), "two");
  EXPECT_STREQ(QX_toC(term("f(g(h) 2 3)"), 1, 2), "f(g(,,,) 2 ,,,)");
  EXPECT_STREQ(first, "one");
  EXPECT_EQ(shown(QX_string(nullptr)), "nil");
}

TEST_F(Interface, RecordsAreBuiltInTheirOneForm) {
  const TermWord a = term("a");
  const TermWord elements[] = {a, QX_int(2)};
  // Features are sorted and duplicates dropped, so [b 1 a b] gives r(_ a:_ b:_). Features that run
  // from 1 upwards give a tuple, which makes '|' with [2 1] a list cell, and no features at all
  // give the bare label. An open list of features, a float as feature or a missing field gives no
  // term.
  const std::pair<TermWord, const char*> rows[] = {
      {QX_tuple(indirect("f"), 2), "f(_ _)"},
      {QX_tuple(indirect("f"), -1), "f"},
      {QX_pair(3), "_#_#_"},
      {QX_mkTuple(indirect("'|'"), 2, a, QX_nil()), "[a]"},
      {QX_mkTupleC("f", 0), "f"},
      {QX_toList(2, elements), "[a 2]"},
      {QX_record(indirect("r"), term("[b 1 a b]")), "r(_ a:_ b:_)"},
      {QX_record(term("'|'"), term("[2 1]")), "_|_"},
      {QX_record(a, QX_nil()), "a"},
      {QX_record(a, term("b|_")), "no term"},
      {QX_recordInit(indirect("r"), term("[b#1 a#2]")), "r(a:2 b:1)"},
      {QX_adjoinAt(indirect("f"), indirect("1"), a), "f(a)"},
      {QX_adjoinAt(term("h|t"), a, a), "'|'(h t a:a)"},
      {QX_adjoinAt(a, term("1.5"), a), "no term"},
      {QX_arityList(indirect("r(b:1 x)")), "[1 b]"},
      {QX_label(indirect("h|t")), "'|'"},
      {QX_subtree(indirect("h|t"), indirect("2")), "t"},
      {QX_subtree(term("f(x y)"), QX_int(0)), "no term"},
      {QX_subtree(QX_newChunk(term("c(a:1)")), a), "1"},
      {QX_subtree(term("X"), a), "no term"},
      {QX_newChunk(QX_int(1)), "no term"},
  };
  for (const auto& [made, expected] : rows) EXPECT_EQ(shown(made), expected);
}

TEST_F(Interface, AFieldThatIsAVariableIsSharedNotCopied) {
  // The fields lie in the order 1, a, b, so QX_getArg, which counts from 0, finds feature 1 at
  // index 0 and a at index 1.
  const TermWord record = QX_record(term("r"), term("[1 a b]"));
  const TermWord pair = QX_tuple(term("'|'"), 2);
  QX_putSubtree(record, indirect("b"), pair);
  QX_putArg(pair, 0, QX_int(3));
  EXPECT_FALSE(QX_eq(QX_getArg(record, 0), QX_getArg(record, 1)));
  // Reading a free field twice must give the same variable. If it were copied out, binding the
  // result would not reach the record.
  EXPECT_TRUE(QX_eq(QX_getArg(record, 1), QX_subtree(record, term("a"))));
  // The unifications go through what was read out. The first gives feature 1 the 3 from the head
  // of the pair. The second joins feature a with the tail, so the nil that follows shows up in
  // both, and the pair under b prints as [3].
  EXPECT_EQ(QX_unify(QX_getArg(record, 0), QX_head(pair)), StatusProceed);
  EXPECT_EQ(QX_unify(QX_subtree(record, term("a")), QX_tail(pair)), StatusProceed);
  EXPECT_EQ(QX_unify(QX_tail(pair), QX_nil()), StatusProceed);
  EXPECT_EQ(shown(record), "r(3 a:nil b:[3])");
}

TEST_F(Interface, MisuseIsWarnedOfAndChangesNothing) {
  const TermWord tuple = term("f(1 2 3)");
  const TermWord one = QX_int(1);
  // Calls that return a term or a pointer must return 0, which converts to false. Those without a
  // result are followed by a plain false, so that one check serves all rows.
  const std::pair<std::function<bool()>, const char*> rows[] = {
      {[&] { return QX_head(tuple); }, "QX_head: no cons"},
      {[&] { return QX_tail(tuple); }, "QX_tail: no cons"},
      {[&] { return QX_label(one); }, "QX_label: no record"},
      {[&] { return QX_width(one); }, "QX_width: no record"},
      {[&] { return QX_mkTuple(tuple, 1, one); }, "QX_tuple: label is no literal"},
      {[&] { return QX_getArg(tuple, 3); }, "QX_getArg: invalid index: 3"},
      {[&] { return QX_getArg(QX_nil(), 0); }, "QX_getArg: no record"},
      {[&] { return QX_putArg(tuple, -1, one), false; }, "QX_putArg: invalid index: -1"},
      {[&] { return QX_putArg(term("f(a:1)"), 0, one), false; }, "QX_putArg: no record"},
      {[&] { return QX_putSubtree(tuple, tuple, one), false; }, "QX_putSubtree: invalid feature"},
      {[&] { return QX_putSubtree(one, one, one), false; }, "QX_putSubtree: invalid record"},
      {[&] { return QX_addThread(one, nullptr), false; }, "QX_addThread(1): var arg expected"},
      {[&] { return QX_getHeapChunkSize(one); }, "Heap chunk expected in QX_getHeapChunkSize. Got 0x16."},
      {[&] { return QX_getHeapChunkData(one); }, "Heap chunk expected in QX_getHeapChunk. Got 0x16."},
      {[&] { return QX_getForeignPointer(one); }, "Foreign pointer expected in QX_getForeignPointer."},
  };
  for (const auto& row : rows) {
    EXPECT_THAT(messagesOf([&] { EXPECT_FALSE(row.first()) << row.second; }), HasSubstr(row.second));
  }
  // The failed writes at index -1 and under an invalid feature must have left the shared tuple as
  // it was.
  EXPECT_EQ(shown(tuple), "f(1 2 3)");
}

TEST_F(Interface, OnlyExceptionsWithRoomForItAskForTheStack) {
  // The description joins the returned status, the value that is waiting to be raised, and a mark
  // if a stack trace has been asked for.
  const auto pending = [](BuiltinStatus status) {
    return std::to_string(status) + " " + show(machine.exception.value) +
           (machine.exception.debug ? " +stack" : "");
  };
  const TermWord a = term("a");
  const TermWord system = QX_makeException(term("system"), indirect("os"), "read", 1, a);
  // The exception has a field debug, so there is room for the trace. Plain QX_raise doesn't ask
  // for it, and the atom a has no such field, so it gets none even from QX_raiseDebug.
  EXPECT_EQ(pending(QX_raiseDebug(system)), "5 system(os(read a) debug:unit) +stack");
  EXPECT_EQ(pending(QX_raise(system)), "5 system(os(read a) debug:unit)");
  EXPECT_EQ(pending(QX_raiseDebug(a)), "5 a");
  EXPECT_EQ(pending(QX_raiseC("foo", 2, a, a)), "5 foo(a a)");
  // The setting silences QX_raiseDebug, but errors that the interface builds itself, through
  // QX_raiseErrorC and QX_typeError, still ask for the stack.
  config.errorDebug = false;
  EXPECT_EQ(pending(QX_raiseDebug(system)), "5 system(os(read a) debug:unit)");
  EXPECT_EQ(pending(QX_raiseErrorC("foo", 0)), "5 error(foo debug:unit) +stack");
  EXPECT_EQ(pending(QX_typeError(0, "Int")),
            "1026 error(kernel(type unit unit 'Int' 1 nil) debug:unit) +stack");
}

TEST_F(Interface, WhatCannotHappenAtOnceIsLeftToAThread) {
  // The call itself succeeds although 1 and 2 don't unify. The failure belongs to the thread that
  // does the work, and is seen once that thread has run.
  EXPECT_EQ(QX_unifyInThread(QX_int(1), QX_int(2)), StatusProceed);
  runUntilIdle();
  EXPECT_EQ(raised(), "failure");

  // This future is bound by the mere asking.
  call("Value.byNeedDot", "Record a");
  define("Future", term("Out"));
  bind("Record", "r(a:1)");
  // The thread is made without work, then given its call, and attached to the variable last.
  // Attaching asks for the future's value, which is there at once because Record is already bound,
  // so the thread must still be woken to bind Copy to 1.
  ThreadRecord* thread = QX_newSuspendedThread();
  const TermWord arguments[] = {term("Copy"), term("Future")};
  QX_pushCall(thread, term("$Value.="), arguments, 2);
  QX_addThread(term("Future"), thread);
  runUntilIdle();
  EXPECT_EQ(show("Copy"), "1");

  // Of the three terms only X is unbound: Copy has just become 1, and a is an atom. So the list of
  // variables to wait for holds X alone, and it is emptied while being read.
  EXPECT_EQ(QX_suspendOnInternal3(term("Copy"), indirect("X"), term("a")), StatusSuspend);
  EXPECT_EQ(QX_unify(std::exchange(machine.suspensionVars, QX_nil()), term("[X]")), StatusProceed);
}

TEST_F(Interface, AHeapChunkMovesWithItsBytes) {
  TermWord chunk = QX_makeHeapChunk(10);
  QX_protect(&chunk);
  // Protecting the same place twice counts twice. After one unprotect the chunk must still follow
  // the collection, and at the end one more succeeds while the next finds nothing left.
  QX_protect(&chunk);
  char* before = QX_getHeapChunkData(chunk);
  std::memcpy(before, "123456789", 10);
  EXPECT_TRUE(QX_unprotect(&chunk));
  collect();
  // The bytes move with the chunk, so a data pointer obtained before a collection must be fetched
  // again afterwards. The new place keeps the alignment to 8 bytes.
  EXPECT_NE(QX_getHeapChunkData(chunk), before);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(QX_getHeapChunkData(chunk)) % 8, 0);
  EXPECT_STREQ(QX_getHeapChunkData(chunk), "123456789");
  EXPECT_EQ(shown(chunk), "<HeapChunk 10 @" + std::to_string(toWord(QX_getExtension(chunk))) + ">");
  // Chunks are equal by identity, so a new one of the same size doesn't unify with this one.
  EXPECT_EQ(QX_unify(chunk, QX_makeHeapChunk(10)), StatusFail);
  EXPECT_TRUE(QX_unprotect(&chunk));
  EXPECT_FALSE(QX_unprotect(&chunk));
}

}  // namespace
