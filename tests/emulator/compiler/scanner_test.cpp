/*
 * Runs a Scanner over short sources or files and compares its tokens, their positions and its log,
 * each flattened to one string. The fixture is itself the set of defined names that the scanner
 * asks and changes, so conditionals and definitions can be checked from outside. A scan replaces
 * the three strings but keeps definitions and settings, so the rows of one check run in order and
 * can build on each other. The describe overloads turn tokens and both kinds of log entry into
 * text.
 */
#include "compiler/scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/emulator/compiler/source_tree.h"

namespace {

using testing::ElementsAre;

struct Row {
  std::string source;
  std::string tokens;
  // A row without a third value demands that nothing is logged.
  std::string log = "";
};

std::string describe(SourcePosition position) {
  const std::string file = position.file.empty() ? "" : std::string(position.file) + ":";
  return file + std::to_string(position.line) + ":" + std::to_string(position.column);
}

std::string describe(const ParseLog::Message& message) {
  return describe(message.position) + " " + std::string(message.kind.name) + ": " + message.text;
}

std::string describe(const ParseLog::Insertion& insertion) {
  // Only a file read by a directive has a position. The outermost file prints as plain `reads' and
  // its path.
  const std::string where = insertion.position ? describe(*insertion.position) + " " : "";
  return where + "reads " + std::string(insertion.path);
}

// Keywords and punctuation stand for themselves; other tokens show their kind and their text.
std::string describe(Token token, const std::string& text) {
  static const std::map<Token, std::string> kinds{{TokenAtom, "atom"},       {TokenAtomLabel, "label"},
                                                  {TokenVariable, "var"},    {TokenVariableLabel, "Label"},
                                                  {TokenInt, "int"},         {TokenFloat, "float"},
                                                  {TokenDotInt, "dot"},      {TokenString, "string"},
                                                  {TokenCharacter, "char"},  {TokenRegex, "regex"},
                                                  {TokenCompare, "cmp"},     {TokenFdCompare, "fd"},
                                                  {TokenFdIn, "in"},         {TokenAdd, "add"},
                                                  {TokenFdMul, "mul"},       {TokenOtherMul, "other"},
                                                  {TokenUnitLabel, "unit"},  {TokenSwitch, "switch"},
                                                  {TokenSwitchName, "name"}, {TokenPushSwitches, "push"}};
  // Tokens missing from the table print their bare text, so a word that appears without angle
  // brackets was scanned as a keyword or punctuation.
  const auto kind = kinds.find(token);
  return kind == kinds.end() ? text : kind->second + "<" + text + ">";
}

std::string repeat(const std::string& text, int count) {
  std::string result;
  while (count-- > 0) result += text;
  return result;
}

class ScannerTest : public testing::Test, DefinedNames {
 protected:
  // Scans to the end, and leaves the tokens, their positions and the log in the fields below.
  void scan(SourceText source) {
    // Clears the results of the previous row. The definitions and the settings are left alone on
    // purpose of the tests that read them after several rows.
    tokens = positions = log = "";
    ParseLog parseLog;
    Scanner scanner(std::move(source), *this, settings, parseLog);
    scanner.setVeskMode(veskMode);
    // text() and position() are read right after next() and describe the token it just returned.
    for (Token token; (token = scanner.next()) != TokenEndOfFile;) {
      append(tokens, " ", describe(token, scanner.text()));
      append(positions, " ", describe(scanner.position()));
    }
    // Read after the loop, because reaching the end can still log something, such as a conditional
    // left open.
    for (const auto& entry : parseLog.entries()) {
      append(log, "\n", std::visit([](const auto& item) { return describe(item); }, entry));
    }
  }

  // The empty file name makes positions print as line:column alone.
  void scan(std::string text) { scan({std::move(text), ""}); }

  void check(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      scan(row.source);
      EXPECT_EQ(tokens, row.tokens) << row.source;
      EXPECT_EQ(log, row.log) << row.source;
    }
  }

  SourceTree tree;
  std::set<std::string> defined;
  VeskSettings settings;
  bool veskMode = false;
  std::string tokens, positions, log;

 private:
  static void append(std::string& list, const char* separator, const std::string& item) {
    list += list.empty() ? item : separator + item;
  }

  bool contains(const std::string& name) const override { return defined.contains(name); }
  void add(const std::string& name) override { defined.insert(name); }
  void remove(const std::string& name) override { defined.erase(name); }
};

TEST_F(ScannerTest, TheLongestMatchWins) {
  // A run is cut from the left into the longest tokens possible, so :::: is ::: and then a single
  // colon. A name is a label only if the parenthesis follows without a blank, and operator words
  // such as mod keep their own token even then. Bytes above 127 count as letters with case: \xDF
  // starts an atom and \xDE a variable.
  check({
      {":= =/= ::::", ": = = mul</> = in<:::> :"},
      {"=<: =< =: == => <= <- <: <", "fd<=<:> cmp<=<> fd<=:> cmp<==> => <= <- fd<<:> cmp<<>"},
      {R"(>=: >= >: > \=: \= ::)", R"(fd<>=:> cmp<>=> fd<>:> cmp<>> fd<\=:> cmp<\=> in<::>)"},
      {"[][ ]!!!....+-*//", "[] [ ] !! ! ... . add<+> add<-> mul<*> //"},
      {"f( f ( F( 'f'( `F`( case( unit( unit (",
       "label<f> ( atom<f> ( Label<F> ( label<f> ( Label<`F`> ( case ( unit<unit> ( unit ("},
      {"div mod( divide end_ _X a?B",
       "other<div> other<mod> ( atom<divide> atom<end_> _ var<X> atom<a> var<B>"},
      {"\xDF\xC0 \xDE\xFF", "atom<\xDF\xC0> var<\xDE\xFF>"},
  });
}

TEST_F(ScannerTest, Numbers) {
  // A leading 0 limits an integer to octal digits, so 08 splits into 0 and 8, but 08.5 is one
  // float and the digits after a dot stay together in X.008. The sign of an exponent is ~, so
  // 1.5e-3 falls apart into four tokens. Before three dots 1 stays an integer, before two it takes
  // one of them as a float.
  check({
      {"0 12 017 0X1f 0b10 ~0x1", "int<0> int<12> int<017> int<0X1f> int<0b10> int<~0x1>"},
      {"08 0x 0b2 ~ 1 1e5", "int<0> int<8> int<0> atom<x> int<0> atom<b2> ~ int<1> int<1> atom<e5>"},
      {"1. ~1.5E~3 08.5 1.e2", "float<1.> float<~1.5E~3> float<08.5> float<1.e2>"},
      {"1.5e-3 1.5e~", "float<1.5> atom<e> add<-> int<3> float<1.5> atom<e> ~"},
      {"1... 0x1.5 1..", "int<1> ... int<0x1> dot<5> float<1.> ."},
      {"X.1.2 X .\n 010 X.a", "var<X> dot<1> dot<2> var<X> dot<010> var<X> . atom<a>"},
      {"X.008 X.09", "var<X> dot<008> var<X> dot<09>"},
  });
}

TEST_F(ScannerTest, QuotedFormsAndCharacters) {
  // A doubled quote is no escape: it ends one atom and starts the next. Octal escapes take at most
  // three digits, so \1011 is A followed by 1. A value that is too large is logged and wraps:
  // octal 501 is 321, and 321 - 256 = 65, the code of A. A quoted form with a bad escape keeps its
  // raw text, quotes included.
  check({
      {R"('it''s' '' `` "" "%/*")", "atom<it> atom<s> atom<> var<``> string<> string<%/*>"},
      {R"("\a\b\f\n\r\t\v\"\&\'\\\`\x41\X6a\1011")", "string<\a\b\f\n\r\t\v\"&'\\`AjA1>"},
      {R"(`a\`b` && &  &\n &\x41 &\377)", "var<`a`b`> char<&> char< > char<\n> char<A> char<\xFF>"},
      {R"('\q\''( a)", R"(label<'\q\''> ( atom<a>)", "1:0 lexical error: illegal atom syntax"},
      {R"( `\x4`)", R"(var<`\x4`>)", "1:1 lexical error: illegal variable syntax"},
      {R"("\18\000")", R"(string<"\18\000">)", "1:0 lexical error: illegal string syntax"},
      {R"(&\501)", "char<A>", "1:0 lexical error: character in octal notation =< 0 or >= 256"},
      {R"("\x00")", std::string("string<") + '\0' + ">",
       "1:0 lexical error: character in hexadecimal notation =< 0"},
      {R"(&\x4 a)", "atom<x4> atom<a>", "1:0 lexical error: illegal character"},
      {"a \"b 'c'", "atom<a> atom<b> atom<c>", "1:2 lexical error: illegal character"},
      {"a;\n\xD7&", "atom<a>",
       "1:1 lexical error: illegal character\n2:0 lexical error: illegal character\n"
       "2:1 lexical error: illegal character"},
  });
}

TEST_F(ScannerTest, Comments) {
  check({
      {"a % b /*\nc /* d /* e */ % */ f /*/ */ g", "atom<a> atom<c> atom<f> atom<g>"},
      {"a\n /* /* */\nb", "atom<a>", "2:1 lexical error: unterminated comment"},
  });
}

TEST_F(ScannerTest, LinesAreCountedInsideEveryLexeme) {
  scan("a\tb\r\n /*\n*/ c \"\n\n\" d &\n e .\n1 f");
  EXPECT_EQ(positions, "1:0 1:2 3:3 5:0 5:2 6:0 6:1 7:0 7:2");
}

TEST_F(ScannerTest, VeskKeywordsAndRegularExpressions) {
  check({{"lex( syn <a>", "label<lex> ( atom<syn> cmp<<> atom<a> cmp<>>"}});
  veskMode = true;
  // After `lex' an angle bracket may open a regular expression, but the second one in the first
  // row is a comparison again. A line break ends the attempt, as in <a, unless it stands inside
  // square brackets.
  check({
      {"syn lex <a|b> <c>", "syn lex regex<a|b> cmp<<> atom<c> cmp<>>"},
      {"lex d = /**/ <-> lex <<EOF>>", "lex atom<d> = regex<-> lex regex<<<EOF>>>"},
      {"lex <\\>\">\\\"\"[>\n\\]][^]>][[:digit:]>]>", "lex regex<\\>\">\\\"\"[>\n\\]][^]>][[:digit:]>]>"},
      {"lex <a\n>", "lex cmp<<> atom<a> cmp<>>"},
      {"lex \"if\" A<B C>D", "lex string<if> var<A> cmp<<> var<B> var<C> cmp<>> var<D>"},
  });
}

TEST_F(ScannerTest, DirectiveSyntax) {
  check({
      {"a \\switch +b1-c\n+ \\pushSwitches % c\n", "atom<a> switch<> + name<b1> - name<c> add<+> push<>"},
      {"\\define A /* \n */ \n\\define\na \\switch", "atom<a> switch<>"},
      {"\\define A b c\nd", "atom<d>", "1:13 directive error: illegal directive syntax"},
      {"\\undef a\n\\undef B\n", "", "1:8 directive error: illegal directive syntax"},
      {"\\ifdef ", "", "1:7 directive error: unterminated directive"},
      {" \\elsewhere /* a\nb", "atom<b>", "1:1 lexical error: unknown directive"},
  });
}

TEST_F(ScannerTest, Conditionals) {
  defined = {"Given", "Doomed"};
  check({
      {"\\ifdef Given\na\n\\else\nb\n\\endif\n\\ifndef Given\nc\n\\else\nd\n\\endif", "atom<a> atom<d>"},
      {"\\ifdef X\n\\ifdef X\n\\else\na\n\\endif\nb\n\\else\nc\n\\endif", "atom<c>"},
      {"\\define `a\\x41`\n\\undef Doomed\n\\ifdef `aA`\na\n\\endif", "atom<a>"},
      // Inactive text has no effects and no faults, but its strings and comments hide directives.
      {"\\ifdef X\n\\define Y\n\\undef Given\n\\insert x\n\\switch +a\n\\what\n; '\\q'\n\\ifdef Y !\n\\endif "
       "!\n"
       "% \\endif\n/* \\endif */\n\\line 70\n\\endif !\na",
       "atom<a>", "13:8 directive error: illegal directive syntax"},
      {"\\else\n \\endif", "",
       "1:0 macro directive error: \\else without previous corresponding \\ifdef or \\ifndef\n"
       "2:1 macro directive error: \\endif without previous corresponding \\ifdef or \\ifndef"},
      {"\\ifdef X\na", "", "2:1 macro directive error: unterminated \\ifdef or \\ifndef"},
      {repeat("\\ifdef X\n", 1000) + repeat("\\endif\n", 999) + "a", "atom<a>",
       "1000:7 macro directive limitation: conditionals nested too deep"},
  });
  // The quoted variable was stored with its escape resolved, \x41 being A. Y is absent because its
  // \define stood in inactive text.
  EXPECT_THAT(defined, ElementsAre("Given", "`aA`"));
}

TEST_F(ScannerTest, VeskSettingsAreMadeInInactiveTextToo) {
  check({{"\\ifdef X\n\\veskscannerprefix 'my lexer'\n\\veskparserexpect ~012\n\\endif", ""}});
  EXPECT_EQ(settings.scannerPrefix, "my lexer");
  // The digits are read as decimal despite the leading 0, since octal 012 would have given -10.
  EXPECT_EQ(settings.parserExpect, -12);
}

TEST_F(ScannerTest, LineDirectiveSetsLineAndFile) {
  // Makes the name `found' resolve to ./found.qx below, in contrast to 7up, which matches no file
  // and is used as written.
  tree.write("found.qx", "");
  scan("\\line 10\na\n\\line 20 'x:y.qx' % c\nb\n\\line found\nc\n\\line 7up\nd\n\\line 99999999999\ne");
  // The number applies to the line after the directive, and a directive with just a file name lets
  // the count go on: b is on 20, the next directive on 21 and c on 22. A number that is too large
  // is cut to 1073741823, which is 2^30 - 1.
  EXPECT_EQ(positions, "10:0 x:y.qx:20:0 ./found.qx:22:0 7up:24:0 7up:1073741823:0");
  EXPECT_EQ(log, "");
}

TEST_F(ScannerTest, InsertsATreeOfFiles) {
  const std::string deep = "lib/" + std::string(120, 'd');
  tree.write("app/main.qx",
             "a \\insert near % c\n\\ifdef Far\n\\insert 'far'\n\\endif\n\\insert 'lost' !\nz");
  // Defining Far here makes the \ifdef in the main file true after the return. It also ends the
  // recursion, because the second reading of this file finds the name defined and skips its body.
  tree.write("app/near.qx", "\\ifndef Far\n\\define Far\nb\n\\insert near\n\\endif");
  // Must not be read: the directory of the inserting file is tried before the search path.
  tree.write(deep + "/near.qx", "wrong");
  tree.write(deep + "/far.qx", "\\insert sub/last\nd");
  tree.write(deep + "/sub/last.qx", "\n c");
  // Entries are separated by semicolons, and one that leads nowhere is passed over. The file
  // far.qx is found only this way, and its own insert of sub/last is then looked up next to it.
  setenv("QXPATH", ("nowhere;" + deep).c_str(), true);

  scan({tree.read("app/main.qx"), "app/main.qx"});
  EXPECT_EQ(tokens, "atom<a> atom<b> atom<c> atom<d> atom<z>");
  EXPECT_EQ(positions, "app/main.qx:1:0 app/near.qx:3:0 " + deep + "/sub/last.qx:2:1 " + deep +
                           "/far.qx:2:0 app/main.qx:6:0");
  EXPECT_EQ(log,
            "reads app/main.qx\n"
            "app/main.qx:1:10 reads app/near.qx\n"
            "app/near.qx:4:8 reads app/near.qx\n"
            "app/main.qx:3:8 reads " +
                deep + "/far.qx\n" + deep + "/far.qx:1:8 reads " + deep +
                "/sub/last.qx\n"
                "app/main.qx:5:8 macro directive error: could not open file `lost'\n"
                "app/main.qx:5:16 directive error: illegal directive syntax");
}

TEST_F(ScannerTest, EachFileBalancesItsOwnConditionals) {
  tree.write("closes", "\\endif");
  tree.write("opens", "\\ifdef X\n");
  // An \endif in an inserted file cannot close a conditional of the inserting text. One left open
  // there is logged at the end of that file, yet it still hides `a' until the \endif that follows
  // in the outer text.
  check({
      {"\\ifndef X\n\\insert closes\n\\endif", "",
       "2:8 reads ./closes\n"
       "./closes:1:0 macro directive error: \\endif without previous corresponding \\ifdef or \\ifndef"},
      {"\\insert opens\na\n\\endif\nb", "atom<b>",
       "1:8 reads ./opens\n./opens:2:0 macro directive error: unterminated \\ifdef or \\ifndef"},
  });
}

TEST_F(ScannerTest, AFileThatInsertsItselfComesToAnEnd) {
  tree.write("loop", "a \\insert ./loop\n");
  scan(loadSourceFile("loop").value());
  // The outer file and 1000 nested insertions give one atom each. The next insertion is refused
  // with the message below. The added blank matches the one that repeat leaves at the end.
  EXPECT_EQ(tokens + " ", repeat("atom<a> ", 1001));
  EXPECT_THAT(log, testing::EndsWith("./loop:1:10 macro directive error: could not open file `./loop'"));
}

}  // namespace
