/*
 * Feeds source text to parseText and parseFile and compares the printed result, a pair of tree and
 * message log, with an expected string. show prints a term with short positions and shape drops
 * them, so a test picks the one that fits what it checks. ParserTest holds the options its parse
 * calls share, which lets a test change them between two parses. VeskTest derives from it, turns
 * the vesk keywords on and adds builders for the long tree fragments of those forms.
 */
#include "compiler/parser.h"

#include <gmock/gmock.h>

#include <regex>

#include "tests/emulator/compiler/source_tree.h"
#include "tests/emulator/terms/term_store.h"

namespace {

using testing::HasSubstr;

struct Row {
  std::string source;
  std::string expected;
};

// The replacement may use $1 and $2 for the groups of the pattern, which is how the callers below
// keep the columns or names they matched.
std::string replaced(const std::string& text, const char* pattern, const char* replacement) {
  return std::regex_replace(text, std::regex(pattern), replacement);
}

// The printed term, with a position on the first line of a text as @Column and a span there as @From-To.
std::string show(TermWord term) {
  const std::string text = qx_termText(term, 1000, 1000);
  // For example, pos('' 1 0 '' 1 4) becomes @0-4 and pos('' 1 2) becomes @2. A position on a later
  // line or in a named file matches neither pattern and stays in its long form, as in pos('' 2
  // 11).
  return replaced(replaced(text, R"(pos\('' 1 (\d+) '' 1 (\d+)\))", "@$1-$2"), R"(pos\('' 1 (\d+)\))", "@$1");
}

// The same without positions, and with variables, atoms and integers standing for their records.
std::string shape(TermWord term) {
  // The blank before a position goes with it, so fVar('X' @0) becomes fVar('X') and fSkip(@28)
  // becomes fSkip(). This has to come first, because the patterns below want the closing
  // parenthesis right after the name or value.
  const std::string text = replaced(show(term), R"( ?(@\d+(-\d+)?|pos\([^)]*\)))", "");
  return replaced(replaced(text, R"(fVar\('(\w+)'\))", "$1"), R"(f(Atom|Int)\(([^()]+)\))", "$2");
}

// A string prints as the list of its character codes, so the text 0 gives [48]. Expected trees use
// this instead of spelling the numbers out.
std::string codes(const char* text) { return show(qx_makeString(text)); }

class ParserTest : public TermStoreTest {
 protected:
  // Reads the options at the time of the call, so a change a test makes to them holds for its
  // later parses.
  TermWord parse(const std::string& source) { return parseText(source, options); }
  // A result prints as tree#log: field 0 is the tree, normally a list of items, and field 1 is the
  // list of log entries.
  static TermWord treeOf(TermWord result) { return RecordView(result)[0]; }
  static TermWord logOf(TermWord result) { return RecordView(result)[1]; }

  // Each source is one item that parses without a message.
  void check(std::string (*describe)(TermWord), std::initializer_list<Row> rows) {
    // The text around the expected item demands a list with just that content and an empty log, so
    // a mere warning fails the row too. As list elements are separated by blanks, one expected
    // text can also name several items.
    for (const Row& row : rows)
      EXPECT_EQ(describe(parse(row.source)), "[" + row.expected + "]#nil") << row.source;
  }

  // GoogleTest builds a new fixture object for each test, so definitions put into this dictionary
  // do not reach the next test. The base class is constructed before this initializer allocates.
  ParseOptions options{heapNew<DictionaryConst>(nullptr)};
};

TEST_F(ParserTest, LeavesAndPositions) {
  // Empty input yields an empty list, which check cannot express because it puts brackets around
  // the expected text.
  EXPECT_EQ(show(parse("")), "nil#nil");
  // Operators are placed at their own column, so X = Y has fEq at 2, while bracketed forms span
  // from the first to the last keyword or bracket. Lists and strings become nested '|' records.
  // The octal escape \377 is 3*64 + 7*8 + 7 = 255, and each character of a string takes the
  // position of its opening quote. Left-out parts get a filler at the place where they were
  // missed, such as fSkip(@28) at the end of the conditional.
  check(
      show,
      {
          {"X = Y", "fEq(fVar('X' @0) fVar('Y' @4) @2)"},
          {"X.010", "fOpApply('.' [fVar('X' @0) fInt(8 @1)] @1)"},
          // Digits that no octal number has are read as decimal.
          {"X.08", "fOpApply('.' [fVar('X' @0) fInt(8 @1)] @1)"},
          {"[1 2]",
           "fRecord(fAtom('|' @0-4) [fInt(1 @1) fRecord(fAtom('|' @3) [fInt(2 @3) fAtom(nil @4)])])"},
          {R"( "a\377")",
           "fRecord(fAtom('|' @1) [fInt(97 @1) fRecord(fAtom('|' @1) [fInt(255 @1) fAtom(nil @1)])])"},
          {R"("")", "fAtom(nil @0)"},
          {R"({P ~0x10 &\377 ~1.5e1 12345678901 _ $ self !V})",
           "fApply(fVar('P' @1) [fInt(~16 @3) fInt(255 @9) fFloat(~15.0 @15) fInt(12345678901 @22) "
           "fWildcard(@34) "
           "fDollar(@36) fSelf(@38) fEscape(fVar('V' @44) @43)] @0-45)"},
          {"f(a:1 b ...)", "fOpenRecord(fAtom(f @0-11) [fColon(fAtom(a @2) fInt(1 @4)) fAtom(b @6)])"},
          {"F(unit :true)", "fRecord(fVar('F' @0-12) [fColon(fAtom(unit @7) fAtom(true @8))])"},
          {"if A then B elseif C then D end",
           "fBoolCase(fVar('A' @3) fVar('B' @10) fBoolCase(fVar('C' @19) fVar('D' @26) fSkip(@28) @12-28) "
           "@0-28)"},
          {"class end", "fClass(fDollar(@6) nil nil @0-6)"},
          {"cond A then B end", "fCond([fClause(fSkip(@7) fVar('A' @5) fVar('B' @12))] fNoElse(@14) @0-14)"},
          {"declare X", "fDeclare(fVar('X' @8) fSkip(@9) @0)"},
          {" export X", "fFunctor(fDollar(@1) [fExport([fExportItem(fVar('X' @8))] @1)] @1)"},
          {"\\switch +a -b", "dirSwitch([on(a @9) off(b @12)])"},
      });
}

TEST_F(ParserTest, UnitAndTheBooleansAreNames) {
  // Takes the first field of the first item. The comparisons below are on term words, not on
  // printed text, so they tell a name from an atom that is spelled the same.
  const auto literal = [&](const char* source) { return RecordView(qx_head(treeOf(parse(source))))[0]; };
  EXPECT_EQ(literal("unit"), names::unit);
  EXPECT_EQ(literal("false"), names::false_);
  EXPECT_EQ(literal("'true'"), atom("true"));
  // For a record phrase the first field is its label, itself a record around the literal, hence
  // the second RecordView.
  EXPECT_EQ(RecordView(literal("true(1)"))[0], names::true_);
}

TEST_F(ParserTest, Precedence) {
  // Nesting shows which operator binds tighter. Equality, '|' and ',' group to the right and '-'
  // groups to the left, while a chain of '#' becomes one flat record: B#C#D+1 has three fields,
  // the last being the sum. Two phrases side by side are joined by fAnd, as in the last row.
  check(shape,
        {
            {"A = B = C <- D orelse E andthen F", "fEq(A fEq(B fAssign(C fOrElse(D fAndThen(E F)))))"},
            {"A =: B < C", "fOpApply('<' [fFdCompare('=:' A B) C])"},
            {"A < B :: C", "fOpApply('<' [A fFdIn('::' B C)])"},
            {"A|B#C#D+1|E", "fRecord('|' [A fRecord('|' [fRecord('#' [B C fOpApply('+' [D 1])]) E])])"},
            {"A - B - C * D div E",
             "fOpApply('-' [fOpApply('-' [A B]) fOpApply('div' [fOpApply('*' [C D]) E])])"},
            {"A * B , C , D", "fOpApply('*' [A fObjApply(B fObjApply(C D))])"},
            {"~X.Y^Z", "fOpApply('~' [fOpApply('^' [fOpApply('.' [X Y]) Z])])"},
            {"@X.Y !!X.1", "fAnd(fOpApply('.' [fAt(X) Y]) fOpApply('.' [fOpApply('!!' [X]) 1]))"},
        });
}

TEST_F(ParserTest, CompoundPhrases) {
  // Parts that may be left out show up as explicit markers such as fNoElse, fNoCatch or fNoThen,
  // so the records keep their number of fields. A clause without `then' is treated differently by
  // keyword: dis keeps the phrase as the guard and marks the body fNoThen, whereas choice makes it
  // the body and puts fSkip in the guard.
  check(shape,
        {
            {"fun lazy {F X} Y in Z end", "fFun(F [X] fLocal(Y Z) [lazy])"},
            {"case X of A = b|_ andthen V in G then B elseof c then C end",
             "fCase(X [fCaseClause(fSideCondition(fEq(A fRecord('|' [b fWildcard()])) V G) B) fCaseClause(c "
             "C)] "
             "fNoElse())"},
            {"try A catch e then B finally C end", "fTry(A fCatch([fCaseClause(e B)]) C)"},
            {"try raise A end end", "fTry(fRaise(A) fNoCatch fNoFinally)"},
            {"lock L then thread not fail end end end", "fLockThen(L fThread(fNot(fFail())))"},
            {"dis A [] V in B then C end", "fOr([fClause(fSkip() A fNoThen()) fClause(V B C)] fdis)"},
            {"choice V in A [] B then C end",
             "fOr([fClause(fSkip() fSkip() fLocal(V A)) fClause(fSkip() B C)] fchoice)"},
            {"condis A <: B C :: D [] E >: F end",
             "fCondis([[fFdCompare('<:' A B) fFdIn('::' C D)] [fFdCompare('>:' E F)]])"},
            {"functor F require R prepare P import M(a b:B) at u export c:C define D in E end",
             "fFunctor(F [fRequire([fImportItem(R nil fNoImportAt)]) fPrepare(P fSkip()) "
             "fImport([fImportItem(M [a B#b] fImportAt(u))]) fExport([fExportItem(fColon(c C))]) fDefine(D "
             "E)])"},
            {"class C from B attr a:1 feat f prop p meth !M(X k:_ <= 2 ...) = H A end end",
             "fClass(C [fFrom([B]) fAttr([a#1]) fFeat([f]) fProp([p])] [fMeth(fEq(fOpenRecord(fEscape(M) "
             "[fMethArg(X fNoDefault) fMethColonArg(k fWildcard() fDefault(2))]) H) A)])"},
            {"A \\pushSwitches\n declare B in C \\popSwitches\n\\localSwitches",
             "A dirPushSwitches fDeclare(B C) dirPopSwitches dirLocalSwitches"},
        });
}

TEST_F(ParserTest, OnlyTheFirstSyntaxErrorIsReported) {
  // Columns count from 0, and an error at the end of input has the length of the text as its
  // column: `if X' gives 4. For the row with a directive the column belongs to the second line.
  // Comparisons do not chain, so the second operator of A < B < C is the one reported.
  const std::tuple<const char*, int, const char*> rows[] = {
      {"if X", 4, "expecting `then'"},
      {"case X end ) ;", 7, "expecting `of' or `then'"},
      {"functor import M(a:b", 19, "expecting `VARIABLE'"},
      {"functor import M() end", 17, "expecting `QXATOM' or `QXINT' or `AMPER'"},
      {"if A then B ]", 12, "expecting `_else_' or `elsecase' or `elseif' or `end'"},
      {"\\switch +vesk\nprod X in", 7, "expecting `ADD' or `FDMUL' or `'=''"},
      {")", 0, "unexpected token `')''"},
      {"X =", 3, "unexpected token `ENDOFFILE'"},
      {"A < B < C", 6, "expecting `FDIN' or `'|''"},
      {"A < B =: C", 6, "expecting `FDIN' or `'|''"},
      {"A =: B :: C", 7, "expecting `'|''"},
  };
  for (const auto& [source, column, message] : rows) {
    const TermWord result = parse(source);
    EXPECT_EQ(treeOf(result), atom("parseError")) << source;
    // Ends the test on failure, because qx_head below needs an element to read. The case row also
    // shows that the stray tokens after its first error add no further entry.
    ASSERT_EQ(qx_checkList(logOf(result)).length, 1) << source;
    const RecordView error(qx_head(logOf(result)));
    EXPECT_STREQ(qx_literalPrintName(error.find(atom("msg"))), message) << source;
    EXPECT_EQ(error.find(atom("kind")), atom("parse error")) << source;
    // A position is printed as pos(file line column), so field 2 is the column.
    EXPECT_EQ(RecordView(error.find(atom("coord")))[2], integer(column)) << source;
  }
}

TEST_F(ParserTest, OtherFaultsLeaveATreeAndAreLoggedNewestFirst) {
  // Builds the printed form of a log entry. The kind is quoted here, while the message must arrive
  // with its own quotes.
  const auto error = [](const char* coord, const char* kind, const char* message) {
    return std::string("error(coord:") + coord + " kind:'" + kind + "' msg:" + message + ")";
  };
  const Row rows[] = {
      {"&\\x4 a",
       "[fAnd(fAtom(x4 @2) fAtom(a @5))]#[" + error("@0", "lexical error", "'illegal character'") + "]"},
      {"'\\q'", "[fAtom('\\'\\\\q\\'' @0)]#[" + error("@0", "lexical error", "'illegal atom syntax'") + "]"},
      {"a /* b", "[fAtom(a @0)]#[" + error("@2", "lexical error", "'unterminated comment'") + "]"},
      {"; a\n\\define B c\n", "[fAtom(a @2)]#[" +
                                  error("pos('' 2 11)", "directive error", "'illegal directive syntax'") +
                                  " " + error("@0", "lexical error", "'illegal character'") + "]"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(parse(row.source)), row.expected) << row.source;
}

TEST_F(ParserTest, ABooleanCaseIsDeprecated) {
  const std::string source = "case X then A else B end";
  const std::string message =
      " msg:" + show(atom("use `if' instead of `case' for boolean conditionals")) + ")]";
  // The extra blanks after `if' put X in the same column as after `case', so the two trees agree
  // in their positions as well as in their shape. The warning points at `then' in column 7.
  EXPECT_EQ(show(parse(source)), show(treeOf(parse("if   X then A else B end"))) +
                                     "#[warn(coord:@7 kind:'deprecation warning'" + message);
  EXPECT_THAT(show(parse("\\switch -allowdeprecated\n" + source)), HasSubstr("error(coord:pos('' 2 7)"));
  options.allowDeprecated = false;
  EXPECT_EQ(show(logOf(parse(source))), "[error(coord:@7 kind:'deprecation error'" + message);
  EXPECT_THAT(show(parse("\\switch +allowdeprecated\n" + source)), HasSubstr("warn("));
}

TEST_F(ParserTest, TheStackGrowsToAMillionEntries) {
  // Parentheses leave no trace in the tree, so the accepted depth prints as a plain [a] and the
  // text to compare stays short.
  const auto nested = [](int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
  EXPECT_EQ(shape(parse(nested(999'000))), "[a]#nil");
  // The blank value after coord: is what remains once shape has removed the position.
  EXPECT_EQ(shape(parse(nested(1'000'000))),
            "parseError#[error(coord: kind:'parse error' msg:'parser stack overflow')]");
}

TEST_F(ParserTest, FilesAreLoggedAndDefinitionsKept) {
  SourceTree tree;
  // The directives cover the three effects checked below: a definition that was there before is
  // removed, a new one is kept, and a second file is read. File names are given without .qx and
  // found with it.
  tree.write("main.qx", "\\undef Old\n\\define New\n\\insert part");
  tree.write("part.qx", "a");
  options.defines->put(atom("Old"), names::true_);
  // Entries are newest first, so the inserted file precedes the main one. The main file was not
  // read by a directive and therefore has no position in its entry.
  EXPECT_EQ(
      show(parseFile("main", options)),
      "[fAtom(a pos('./part.qx' 1 0))]#[logInsert('./part.qx' pos('./main.qx' 3 8)) logInsert('./main.qx')]");
  EXPECT_EQ(show(options.defines->table->entriesList()), "['New'#true]");
  // A main file that cannot be found gives an atom in place of the tree and leaves the log empty.
  EXPECT_EQ(show(parseFile("other", options)), "fileNotFound#nil");
}

TEST_F(ParserTest, AWholeProgramParsesWithoutAMessage) {
  const TermWord result = parseFile(QX_SOURCE_DIR "/tests/emulator/compiler/planner/planner", options);
  // Reading files is the one kind of entry allowed here, so a warning or an error fails the test
  // and is printed in full.
  for (const TermWord entry : ListElements(logOf(result))) {
    EXPECT_EQ(RecordView(entry).label(), atom("logInsert")) << show(entry);
  }
  std::string items;
  // Adds a blank after each label, the last included, which is why the expected text ends in one.
  for (const TermWord item : ListElements(treeOf(result))) items += show(RecordView(item).label()) + " ";
  EXPECT_EQ(items,
            "dirLocalSwitches dirSwitch fSynTopLevelProductionTemplates dirSwitch fFunctor dirPushSwitches "
            "dirSwitch "
            "fDeclare dirPopSwitches ");
}

class VeskTest : public ParserTest {
 protected:
  // With the option set before the first parse, sources need no \switch line and their columns
  // stay unshifted.
  VeskTest() { options.vesk = true; }

  // Keys print as name#punctuation. A form without a name has the atom none there instead of a
  // string.
  static std::string key(const char* name, const char* punctuation) {
    return (*name ? codes(name) : "none") + "#" + codes(punctuation);
  }
  // A bare symbol counts as an application without arguments.
  static std::string use(const std::string& name) { return "fSynApplication(" + name + " nil)"; }
  static std::string instance(const std::string& key, const std::string& arguments) {
    return "fSynTemplateInstantiation(" + key + " [" + arguments + "])";
  }
  // Wraps items as one alternative holding one sequence that declares no variables, the shape a
  // bracketed group or a simple rule body takes.
  static std::string only(const std::string& items) {
    return "fSynAlternative([fSynSequence(nil [" + items + "])])";
  }

  // The one sequence of the one rule of a parser.
  std::string sequence(const std::string& source) {
    const TermWord result = parse("parser P syn s " + source + " end end");
    // With messages in the log, the whole result is returned, so that the failed comparison shows
    // them instead of reading fields of a tree that may not be there.
    if (logOf(result) != atoms::nil) return show(result);
    // Field 4 of the parser record is its list of rules, and field 2 of a rule is the alternative,
    // whose first field lists the sequences.
    const RecordView rule(qx_head(RecordView(qx_head(treeOf(result)))[4]));
    return shape(qx_head(RecordView(rule[2])[0]));
  }
};

TEST_F(VeskTest, ASwitchChangesTheKeywordsFromTheNextTokenOn) {
  // With the keywords off, `lex' is an ordinary atom again, although the option was on when the
  // parse began.
  EXPECT_EQ(shape(parse("\\switch -vesk\nlex")), "[dirSwitch([off(vesk)]) lex]#nil");
  options.vesk = false;
  const std::string scanner = "scanner S lex <a|b> skip end end";
  EXPECT_EQ(treeOf(parse(scanner)), atom("parseError"));
  // Looks for a part of the text, since the tree also holds the switch directive itself.
  EXPECT_THAT(shape(parse("\\switch +vesk\n" + scanner)),
              HasSubstr("fLexicalRule(" + codes("a|b") + " fSkip())"));
}

TEST_F(VeskTest, SettingsHaveDefaultsAndOutliveTheParse) {
  const std::string scanner = "scanner S lex d = \"0\" end mode M from N O lex <1> A end end end";
  const std::string parser = "parser P token a b:X syn s(V $) skip => A end end";
  // Parses the same two sources under different settings. The prefix is the last field of the
  // scanner record and the expected number the last field of the parser record.
  const auto checkSettings = [&](const std::string& prefix, const std::string& expect) {
    check(shape, {
                     {scanner,
                      "fScanner(S nil nil [fLexicalAbbreviation(d [48]) "
                      "fMode(M [fInheritedModes([N O]) fLexicalRule([49] A)])] " +
                          prefix + ")"},
                     {parser, "fParser(P nil nil fToken([a b#X]) [fSyntaxRule(s [V fDollar()] " +
                                  only("fSynAction(A)") + ")] " + expect + ")"},
                 });
  };
  checkSettings("zy", "0");
  parse("\\veskscannerprefix my\n\\veskparserexpect 3\n");
  checkSettings("my", "3");
  // Puts back the values of the first check, because the settings would otherwise stay changed
  // after this test.
  parse("\\veskscannerprefix zy\n\\veskparserexpect 0\n");
}

TEST_F(VeskTest, TemplateHeads) {
  const auto expected = [](const std::string& key, const std::string& middle, const std::string& result) {
    return "fSynTopLevelProductionTemplates([fProductionTemplate(" + key + " " + middle + " " +
           only(use("x")) + " " + result + ")])";
  };
  // The key collects the punctuation in source order without the closing bracket: foo:(A // B)+
  // gives (//+ with the arguments A and B. The last field is the result variable, or none if the
  // head has no equals sign.
  check(shape, {
                   {"prod foo:(A // B)+ x end", expected(key("foo", "(//+"), "[A B] nil", "none")},
                   {"prod V={_} x end", expected(key("", "={"), "[fWildcard()] nil", "V")},
                   {"prod $=foo:A x end", expected(key("foo", "="), "[A] nil", "fDollar()")},
                   {"prod A* syn r y end in x end",
                    expected(key("", "*"), "[A] [fSyntaxRule(r nil " + only(use("y")) + ")]", "none")},
               });
}

TEST_F(VeskTest, SequencesAndInstances) {
  const Row rows[] = {
      {"V W in p", "[V W] [" + use("p") + "]"},
      {"V W p", "nil [" + use("V") + " " + use("W") + " " + use("p") + "]"},
      {"V W=p(1) !X=Y", "nil [" + use("V") +
                            " fSynAssignment(W fSynApplication(p [1])) fSynAssignment(fEscape(X) " +
                            use("Y") + ")]"},
      {"A* B+", "nil [" + instance(key("", "*"), use("A")) + " " + instance(key("", "+"), use("B")) + "]"},
      {"n:a b-", "nil [" + instance(key("n", ""), use("a")) + " " + instance(key("", "-"), use("b")) + "]"},
      {"n:[a // m:{b}/ // c]*",
       "nil [" +
           instance(
               key("n", "[////*"),
               only(use("a")) + " " + only(instance(key("m", "{/"), only(use("b")))) + " " + only(use("c"))) +
           "]"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(sequence(row.source), "fSynSequence(" + row.expected + ")") << row.source;
}

TEST_F(VeskTest, NestedFormsKeepTheirOwnKeysAndVariables) {
  const std::string inner = "parser Q syn t B+ end end";
  // Parsed alone first, so the expected tree of the outer form can contain it whatever it looks
  // like.
  const std::string innerTree = shape(qx_head(treeOf(parse(inner))));
  // The inner B+ is read while the outer instance n: is still open, so its punctuation must not
  // end up in the outer key, which stays empty after the name.
  EXPECT_EQ(sequence("V A* n:p(" + inner + ")"),
            "fSynSequence(nil [" + use("V") + " " + instance(key("", "*"), use("A")) + " " +
                instance(key("n", ""), "fSynApplication(p [" + innerTree + "])") + "])");

  std::string expected = use("a");
  // Built from the inside out: each of the 30 levels wraps the previous text in another instance
  // with the key (.
  for (int level = 0; level < 30; ++level) expected = instance(key("", "("), only(expected));
  EXPECT_EQ(sequence(std::string(30, '(') + "a" + std::string(30, ')')),
            "fSynSequence(nil [" + expected + "])");
}

}  // namespace
