/*
 * Drives the record builtins by name on a test machine and checks open records: variables that
 * know a label, some features or a width, but not yet the whole record. Most checks compare
 * printed text, in which "..." marks a record that is still open. The tests follow such a record
 * as it gains features, is unified or bound, is watched by an arity monitor, is changed inside a
 * space, and lives through garbage collections. Variables keep their names from call to call
 * within a test, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include "constraints/open_record.h"
#include "machine/unify.h"
#include "terms/printer.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

using OpenRecordTest = MachineTest;

// The answers of a run of calls, such as "Record.'^' R a", one to a line.
std::string calls(TestMachine& machine, std::initializer_list<std::string_view> lines) {
  std::string answers;
  for (const std::string_view line : lines) {
    // The name of the builtin ends at the first blank and the rest is its arguments, so
    // "Record.isC R" calls Record.isC with R. A line without a blank is a call with no arguments.
    const size_t blank = line.find(' ');
    answers += (answers.empty() ? "" : " | ") +
               machine.call(line.substr(0, blank), blank == line.npos ? "" : line.substr(blank + 1));
  }
  return answers;
}

// Whether a variable has waiters shows in its printed form, but depends on the order of the steps.
std::string withoutWaiters(std::string text) {
  // Erases the eight characters of "<simple>" and keeps the underscore, so "f(a:_<simple> ...)"
  // becomes "f(a:_ ...)".
  for (size_t at; (at = text.find("_<simple>")) != text.npos;) text.erase(at + 1, 8);
  return text;
}

TEST_F(OpenRecordTest, GainsFeaturesAndBecomesTheRecordThatHasThem) {
  EXPECT_EQ(calls(*this, {"Record.tellRecord f R", "Record.isC R", "Record.'^' R a", "Record.'^' R a"}),
            "ok | true | _ | _");
  EXPECT_EQ(show("R"), "f(a:_ ...)");
  // Out is the result of the second selection of a. That A turns out to be 1 below shows that this
  // variable is the field of the record itself. The record may also bring b, which nobody had
  // asked for.
  bind("Out", "1");
  bind("R", "f(a:A b:2)");
  EXPECT_EQ(show("A#R"), "1#f(a:1 b:2)");

  // What an open record cannot become.
  const struct {
    const char* label;
    const char* features;
    const char* value;
    const char* answer;
  } rows[] = {
      {"'|'", "1 2", "x|y", "ok"}, {"'|'", "1 3", "x|y", "failed"}, {"f", "a", "g(a:1)", "failed"},
      {"f", "", "f", "ok"},        {"f", "a", "f", "failed"},       {"f", "a b", "f(a:1 c:2)", "failed"},
      {"f", "1", "f(x y)", "ok"},  {"_", "a", "5", "failed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    run("");
    const Root record = qx_makeVariable();
    define("S", record);
    // The label "_" stands for a record whose label is left untold.
    if (std::string_view(row.label) != "_") call("Record.tellRecord", std::string(row.label) + " S");
    for (const std::string_view feature : splitWords(row.features))
      call("Record.'^'", "S " + std::string(feature));
    EXPECT_EQ(call("Value.'='", "S " + std::string(row.value)).starts_with("failure") ? "failed" : "ok",
              std::string(row.answer));
  }
}

TEST_F(OpenRecordTest, WaitsAndRaisesAsTheBuiltinsSay) {
  call("Value.future", "_");
  define("Future", term("Out"));
  // The rows share their variables and depend on their order. G gains the feature g in one row, so
  // it can no longer become a literal, and using it as a feature later is a type error. H has only
  // a label and may still become the atom h, so the same use of it suspends.
  const struct {
    const char* call;
    const char* answer;
  } rows[] = {
      {"Record.isC 5", "false"},
      {"Record.isC F", "suspended"},
      {"Record.'^' R F", "suspended"},
      {"Record.'^' 5 F1", "error(kernel(type 'Record.\\'^\\'' [5 _ _] 'Feature' 2 nil))"},
      {"Record.'^' G g", "_"},
      {"Record.'^' G F1", "suspended"},
      {"Record.'^' f(a:1) G", "error(kernel(type 'Record.\\'^\\'' [f(a:1) _(g:_ ...) _] 'Feature' 2 nil))"},
      {"Record.tellRecord h H", "ok"},
      {"Record.'^' f(a:1) H", "suspended"},
      {"Record.'^' f(a:1) a", "1"},
      {"Record.'^' x|y 2", "y"},
      {"Record.tellRecord 5 R1", "error(kernel(type 'Record.tellRecord' [5 _] 'Literal' 1 nil))"},
      {"Record.tellRecord L1 R2", "suspended"},
      {"Record.tellRecord f Future", "suspended"},
      {"Record.'^' Future a", "suspended"},
      {"Record.tellRecordSize f a R3", "error(kernel(type 'Record.tellRecordSize' [f a _] 'Int' 2 nil))"},
      {"Record.tellRecordSize f W R5", "error(kernel(type 'Record.tellRecordSize' [f _ _] 'Int' 2 nil))"},
      {"Record.tellRecordSize f 134217727 R4", "ok"},
      {"Record.widthC 5 W", "error(kernel(type 'Record.widthC' [5 _] 'Record' 1 nil))"},
      {"Record.monitorArity f(a b:1) K L", "ok"},
  };
  for (const auto& row : rows) {
    const size_t blank = std::string_view(row.call).find(' ');
    EXPECT_EQ(withoutWaiters(call(std::string_view(row.call).substr(0, blank),
                                  std::string_view(row.call).substr(blank + 1))),
              row.answer)
        << row.call;
  }
  EXPECT_EQ(show("L"), "[1 b]");
}

// A record is determined once both its label and its width are known and it has that many
// features, whichever of the two comes last: R closes when W becomes 2, T when it is told its
// label. A width below the number of features fails, as for S.
TEST_F(OpenRecordTest, TheWidthCountsTheFeatures) {
  call("Record.'^'", "R a");
  call("Record.'^'", "R b");
  call("Record.widthC", "R W");
  EXPECT_EQ(show("W"), "_{2#134217726}");
  call("Record.tellRecord", "f R");
  bind("W", "2");
  EXPECT_EQ(show("R"), "f(a:_ b:_)");
  EXPECT_EQ(calls(*this, {"Record.'^' S a", "Record.widthC S 0"}), "_ | failure");

  // A boolean width is a domain like any other, before and after imposing.
  call("FDB.tellBoolConstraint", "B");
  call("FDB.tellConstraint", "[0#5] C");
  EXPECT_EQ(calls(*this, {"Record.widthC f(a) B", "Record.'^' T x", "Record.widthC T C"}), "ok | _ | ok");
  // f(a) has one feature, which makes B 1. T has at least the feature x, which takes 0 from C.
  EXPECT_EQ(show("B#C"), "1#_{1#5}");
  call("FDB.tellBoolConstraint", "C");
  EXPECT_EQ(show("C"), "1");
  call("Record.tellRecord", "g T");
  EXPECT_EQ(show("T"), "g(x:_)");
}

// Features appear in the order in which the record gains them: b is there at the start, c is
// selected later, and a comes with the binding. The binding also closes the stream with nil.
TEST_F(OpenRecordTest, TheMonitorStreamsTheFeaturesUntilTheRecordIsDetermined) {
  call("Record.'^'", "R b");
  call("Record.monitorArity", "R K L");
  EXPECT_EQ(show("L"), "b|_");
  call("Record.'^'", "R c");
  bind("R", "f(a:1 b:2 c:3)");
  EXPECT_EQ(show("L"), "[b c a]");

  // Binding the kill variable closes the stream, and later features go unseen.
  call("Record.monitorArity", "S K2 M");
  call("Record.'^'", "S x");
  bind("K2", "unit");
  call("Record.'^'", "S y");
  EXPECT_EQ(show("M"), "[x]");

  // The monitor of a record that is unified with another hears of the features it gains.
  call("Record.'^'", "U p");
  call("Record.monitorArity", "U K3 N");
  call("Record.'^'", "V q");
  bind("U", "V");
  EXPECT_EQ(show("N"), "p|q|_");
}

TEST_F(OpenRecordTest, PrintsAsTheRecordThatItWillBeToTheDepthAllowed) {
  calls(*this, {"Record.tellRecord f R", "Record.'^' R a"});
  bind("Out", "g(h)");
  const std::pair<int, const char*> cases[] = {
      {0, "f(,,, ...)"}, {1, "f(a:g(,,,) ...)"}, {2, "f(a:g(h) ...)"}};
  for (const auto& [depth, text] : cases) EXPECT_EQ(qx_termText(term("R"), depth), text);
  // The tuple around R uses up one level, so R prints here as it does alone at depth 0.
  EXPECT_EQ(qx_termText(term("k(R)"), 1), "k(f(,,, ...))");
}

// What a space does to an open record from outside must stay in the space: the feature y, the
// shared label and the binding to f(x:1) are seen inside, while A and B print unchanged outside.
TEST_F(OpenRecordTest, AnOuterOpenRecordChangesOnlyInTheSpace) {
  const Root a = qx_makeVariable(), b = qx_makeVariable();
  define("A", a);
  define("B", b);
  call("Record.tellRecord", "f A");
  call("Record.tellRecord", "f B");
  call("Record.'^'", "A x");
  TestSpace grows([&] {
    TermWord field = 0;
    callBuiltin("Record.^", {a, qx_atomFromString("y")}, &field);
    return field;
  });
  EXPECT_EQ(show(grows.root()) + grows.status(), "_blocked(_)");
  EXPECT_EQ(show("A"), "f(x:_ ...)");

  // The label that two outer open records share in the space is the one of both.
  TestSpace clash([&] {
    postEqual(a, b);
    // This must fail although a and b are still open, because their label f is not g.
    postEqual(a, term("g(x:1)"));
    return names::unit;
  });
  EXPECT_TRUE(clash.isFailed());
  TestSpace unified([&] {
    postEqual(a, b);
    postEqual(b, term("f(x:1)"));
    return a;
  });
  EXPECT_EQ(show(unified.root()) + unified.status(), "f(x:1)blocked(_)");
  EXPECT_EQ(withoutWaiters(show("A#B")), "f(x:_ ...)#f(...)");
}

// Both argument orders are tried, because the number of features has to decide which object stays,
// not the position in the call.
TEST_F(OpenRecordTest, OfTwoLocalOnesTheOneWithMoreFeaturesStays) {
  for (const bool largerFirst : {false, true}) {
    const Root small = qx_makeVariable(), large = qx_makeVariable();
    define("S", small);
    define("L", large);
    run("");
    calls(*this, {"Record.'^' S a", "Record.'^' L a", "Record.'^' L b"});
    const TermWord largeObject = qx_deref(large);
    EXPECT_EQ(largerFirst ? qx_unifyTerms(large, small) : qx_unifyTerms(small, large), StatusProceed);
    EXPECT_EQ(qx_deref(small), largeObject) << largerFirst;
  }
}

// Neither the record nor the feature is known, yet the call proceeds and hands out a variable.
// That variable gets the field once both are bound, in either order of knowledge; until then R is
// an open record without label or features.
TEST_F(OpenRecordTest, ASelectionThatMustNotWaitIsDelivered) {
  const Root record = qx_makeVariable(), feature = qx_makeVariable();
  TermWord out = 0;
  EXPECT_EQ(selectOrDelay(record, feature, out), StatusProceed);
  const Root field = out;
  define("R", record);
  define("F", feature);
  define("Out", field);
  EXPECT_EQ(show("R"), "_(...)");
  bind("F", "a");
  bind("R", "f(a:1)");
  EXPECT_EQ(show("Out"), "1");
}

// The features, the monitor and the open end of its stream must all outlive a collection. The
// feature b is added between two of them, so the monitor has to work after being moved once and
// again after the second.
TEST_F(OpenRecordTest, SurvivesACollection) {
  call("Record.'^'", "R a");
  call("Record.monitorArity", "R K L");
  collect();
  call("Record.'^'", "R b");
  collect();
  bind("R", "f(a:X b:Y)");
  EXPECT_EQ(show("L"), "[a b]");
}

}  // namespace
