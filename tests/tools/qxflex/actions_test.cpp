// What actions and callers can do with a generated scanner.

#include <gmock/gmock.h>

#include <cstring>

#include "tests/tools/qxflex/word_scanner.h"
#include "tests/tools/qxflex/workshop.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Each start condition is a case of its own, entered by the first character of the input.
const std::string Actions = R"rules(
%option main stack yylineno
%{
#define SHOW(tag) printf("%s(%s)", tag, yytext)
#ifdef __cplusplus
#define NEXT yyinput
#else
#define NEXT input
#endif
%}
%x REJECTS MORE LESS UNPUT INPUT TRAIL LINES OUTER INNER
%s ALSO
%%
1 BEGIN REJECTS;
2 BEGIN MORE;
3 BEGIN LESS;
4 BEGIN UNPUT;
5 BEGIN INPUT;
6 BEGIN TRAIL;
7 BEGIN LINES;
8 BEGIN OUTER;
9 BEGIN ALSO;
x SHOW("initial");

<REJECTS>abc    SHOW("word"); REJECT;
<REJECTS>[a-c]+ SHOW("run"); if (yyleng > 1) REJECT;
<REJECTS>x+/y+z SHOW("head"); REJECT;
<REJECTS>x+y    SHOW("short");
<REJECTS>-      yymore();

<MORE>pre-      yymore();
<MORE>skip      NEXT(); NEXT(); yymore();
<MORE>[0-9]+    SHOW("number");
<MORE>!         yyless(2); SHOW("cut");
<MORE>e-!       SHOW("rest");

<LESS>[a-z]+=   yyless(yyleng - 1); SHOW("name");
<LESS>=         SHOW("equals");
<LESS>#.*\n     yyless(0); BEGIN INNER;
<LESS>"<>"      { const int c = NEXT(); yyless(1); printf("%s%c", yytext, c); }

<UNPUT>[a-z]+   { char copy[9]; int i, n = yyleng; strcpy(copy, yytext);
                  for (i = 0; i < n; ++i) unput(copy[i] - 'a' + 'A'); }
<UNPUT>"*"      { int i; for (i = 0; i < 12; ++i) unput('Z'); }
<UNPUT>[A-Z]+   SHOW("upper");

<INPUT>"{"      { int c, n = 0; /* } */
                  while ((c = NEXT()) != '}' && c != 0) ++n;
                  printf("%s%d%s", yytext, n, c ? "}" : "end"); }
<INPUT>peek     { const int c = NEXT(); unput(c); SHOW("peeked"); }

<TRAIL>ab/c+    SHOW("fixed head");
<TRAIL>d+/de    SHOW("fixed tail");
<TRAIL>f+/g+h   SHOW("variable");
<TRAIL>i$       |
    /* The next rule shares its action. */
<TRAIL>j/kk     SHOW("shared");
<TRAIL>^l       SHOW("line");

<LINES>a$       |
<LINES>\?       printf("%d", yylineno);
<LINES>b\n\n    yyless(2);
<LINES>c\n      REJECT;
<LINES>d        unput(NEXT()); NEXT();
<LINES>e/\n+f+  printf("%d", yylineno);
<LINES>\n

<OUTER,INNER>"(" yy_push_state(INNER);
<INNER>")"      printf("%d", yy_top_state() == OUTER); yy_pop_state();
<INNER>^#       SHOW("still at line start");
<INNER><<EOF>>  printf("unclosed"); yyterminate();
<*>~            SHOW("anywhere");
<ALSO>y         SHOW("also");
<<EOF>>         printf("$%s", yytext); return 0;
)rules";

// Each input is given whole to a fresh run of the scanner, and output is everything that run
// prints. A leading digit is taken by a rule that only begins a start condition, so it leaves no
// trace in the output. Characters that no rule matches are copied by the default rule. The final
// "$" comes from the shared <<EOF>> rule, which prints yytext after it and so also shows that
// yytext is empty by then.
struct Case {
  std::string input;
  std::string output;
};

// Two traces show how to read a row. In "1-ab", yymore() keeps the "-", so run sees "-ab" and then
// "-a"; both are longer than 1 and rejected, the default rule echoes "-a", and "b" alone is
// accepted. In "4abcD *", unput() puts back A, B, C in turn, so they are read again as "CBA" in
// front of "D". The long inputs make a token or a state stack outgrow small buffers.
const Case Cases[] = {
    {"1abc", "word(abc)run(abc)run(ab)run(a)run(bc)run(b)run(c)$"},
    {"1xxyz", "head(xx)short(xxy)z$"},
    {"1-ab", "run(-ab)run(-a)-arun(b)$"},
    {"2pre-pre-12 34", "number(pre-pre-12) number(34)$"},
    {"2skip..7", "number(skip7)$"},
    {"2pre-!", "cut(pr)rest(e-!)$"},
    {"3ab=cd=", "name(ab)equals(=)name(cd)equals(=)$"},
    {"3\n#x\n", "\nstill at line start(#)x\nunclosed"},
    {"3 #x\n", " #x\nunclosed"},
    {"3<>!?", "<!>?$"},
    {"4abcD *", "upper(CBAD) upper(ZZZZZZZZZZZZ)$"},
    {"5{" + std::string(50000, '.') + "}peek!{..", "{50000}peeked(peek)!{2end$"},
    {"6abccdddeffggh", "fixed head(ab)ccfixed tail(dd)devariable(ff)ggh$"},
    {"6l i i\nljkk", "l i shared(i)\nline(l)shared(j)kk$"},
    {"7a\n?b\n\n?c\n?d\n?e\n\nf?", "124c566f8$"},
    {"8x(~())x", "xanywhere(~)01x$"},
    {"8" + std::string(60, '(') + std::string(59, ')'), std::string(59, '0') + "unclosed"},
    {"y9xy~", "yinitial(x)also(y)anywhere(~)$"},
};

// One way to build the same rules. The expected outputs are shared by all variants, so a new
// variant must not need outputs of its own.
struct Variant {
  // Becomes the suffix of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  // Goes directly in front of Actions, which starts with a newline, so "%array" needs none of its
  // own.
  const char* options;
  // Flags of the generator, while the next field goes to the compiler, where it can shrink the
  // buffers of the finished scanner.
  const char* flags;
  const char* compilerFlags;
};

class Features : public testing::TestWithParam<Variant> {};

// The scanner is built once per variant, and each case then runs it afresh, so no state passes
// from one case to the next.
TEST_P(Features, WorkAsDocumented) {
  const Workshop workshop;
  workshop.build(GetParam().options + Actions, GetParam().flags, GetParam().compilerFlags);
  for (const auto& [input, output] : Cases) {
    const ProgramResult result = workshop.scan(input);
    // Errors are appended to the output, so an unexpected message fails the case too. The input is
    // cut to 40 characters because some cases hold tens of thousands.
    EXPECT_EQ(result.output + result.errors, output) << "for " << input.substr(0, 40);
  }
}

// The small buffers force refills in the middle of tokens, lookahead and input() loops, where text
// has to be moved or the buffer enlarged. A result that depended on where a read ended would
// differ between the variants.
const Variant Variants[] = {
    {"C", "", "", ""},
    {"TinyBuffer", "", "-B", "-DYY_BUF_SIZE=16 -DYY_READ_BUF_SIZE=3"},
    {"Array", "%array", "", "-DYY_READ_BUF_SIZE=1"},
    {"Class", "", "-+", ""},
    {"ClassWithTinyBuffer", "", "-+ -B", "-DYY_BUF_SIZE=16"},
};
INSTANTIATE_TEST_SUITE_P(Variants, Features, testing::ValuesIn(Variants),
                         [](auto& info) { return info.param.name; });

// The description mixes CRLF and LF line ends on purpose, and BLANK is an escaped space with one
// more space after it.
TEST(Patterns, FollowTheirSyntax) {
  const Workshop workshop;
  workshop.build(
      "%option main caseless\r\n%p 3000\nPAIR x|y\nBLANK \\  \n/* Definitions bind as groups. */\n%%\n"
      "a{PAIR}+{BLANK} putchar('1');\r\n"
      "[^a-z\\n ]z    putchar('2');\n"
      "b$c^\"*\\\"\"  putchar('3');\n"
      "\\x41\\102{2}  putchar('4');\n");
  // {PAIR} stands for (x|y), so "+" repeats the whole pair and "aXyx " prints 1. Caseless matching
  // also widens the negated class: "Q" counts as a letter there, so "Qz" is only echoed, while
  // "-Z" prints 2. In the last rule {2} repeats just the B, hence "abB" prints 4 and "abab" does
  // not.
  EXPECT_EQ(workshop.scan("aXyx -Z Qz B$c^*\" abB abab").output, "12 Qz 3 4 abab");
}

// While outer is set, the string is being scanned: qxwrap() returns 1, and the <<EOF>> rule
// deletes the string's buffer and goes back to the outer one. Once outer is 0, the first end of
// input opens "second" and the next one ends the run. main also checks that qxin is already stdin
// before the first call, and that a buffer that does not end in two NULs is refused.
TEST(CScanner, SwitchesBuffersAndFiles) {
  const Workshop workshop;
  workshop.write("second", "last");
  workshop.build(R"(%option stdinit
    static YY_BUFFER_STATE outer;
%%
@       { outer = YY_CURRENT_BUFFER; yy_scan_string("inner words"); }
[a-z]+  printf("<%s>", yytext);
<<EOF>> { if (!outer) yyterminate();
          yy_delete_buffer(YY_CURRENT_BUFFER); yy_switch_to_buffer(outer); outer = 0; }
%%
static int files;
int qxwrap(void) { return outer || files++ ? 1 : !(qxin = fopen("second", "r")); }
int main(void) {
  char unterminated[] = "ab";
  if (qxin != stdin || qx_scan_buffer(unterminated, 3)) return 1;
  return qxlex();
})",
                 "-Pqx");
  EXPECT_EQ(workshop.scan("one@two").output, "<one><inner> <words><two><last>");
}

TEST(CScanner, AnswersBeforeTheNextLineIsTyped) {
  const Workshop workshop;
  workshop.build("%option main always-interactive\n%%\n.*\\n printf(\"got %s\", yytext); fflush(stdout);\n");
  ChildProcess scanner({workshop / "scanner"});
  // The input stays open after this line. A scanner that wanted one more character before
  // accepting the newline would never answer.
  scanner.write("one\n");
  EXPECT_EQ(scanner.readLine(), "got one");
}

TEST(CScanner, KeepsTheStatesOfALongString) {
  const Workshop workshop;
  workshop.build(R"(%option noyywrap reject
%%
a+ printf("%d", yyleng);
%%
int main(void) {
  static char text[20002];
  yy_delete_buffer((yy_scan_string("a"), yylex(), YY_CURRENT_BUFFER));
  yy_scan_buffer((char *) memset(text, 'a', 20000), sizeof text);
  return yylex();
})");
  const ProgramResult result = workshop.scan("");
  // "1" is from the short string and "20000" from the long one. The short string comes first so
  // that the room for saved states must grow afterwards. The static array ends in the two NULs
  // that yy_scan_buffer() demands.
  EXPECT_EQ(result.output + result.errors, "120000");
}

// A parser that takes its tokens as values declares yylex to return them, and the main loop of the scanner
// must return nothing else.
TEST(CScanner, ReturnsWhatItsOwnDeclarationSays) {
  const Workshop workshop;
  workshop.build(R"(%option noyywrap
%{
struct token { int kind, length; };
#define YY_DECL struct token yylex( void )
#define yyterminate() do { struct token end = { 0, 0 }; return end; } while ( 0 )
%}
%%
[a-z]+  { struct token word = { 1, yyleng }; return word; }
.|\n
%%
int main(void) {
  struct token token;
  while ((token = yylex()).kind) printf("%d ", token.length);
  return 0;
})");
  EXPECT_EQ(workshop.scan("ab cde\nf").output, "2 3 1 ");
}

TEST(CScanner, EndsTheProgramOnErrors) {
  // Output is what the scanner prints before it gives up. In the %array case 8191 letters and
  // their NUL just fit into YYLMAX and print ".", the "b" is echoed, and 8192 letters are one too
  // many.
  const struct {
    std::string rules, flags, input, output, message;
  } failures[] = {
      {"%%\na ECHO;", "-s", "ab", "a", "vesk scanner jammed"},
      {"%option subset-sort\n%%\na ECHO; REJECT;", "-s", "a", "a", "vesk scanner jammed"},
      {"%%\n[^x]* ECHO;", "-7", "ab\x80", "ab", "vesk scanner jammed"},
      {"%%\n[^x]* ECHO;", "-Cf", "ab\xff", "ab", "vesk scanner jammed"},
      {"%array\n%%\na+ putchar('.');", "", std::string(8191, 'a') + "b" + std::string(8192, 'a'), ".b",
       "token too large, exceeds YYLMAX"},
      {"%option stack\n%%\na yy_pop_state();", "", "a", "", "start-condition stack underflow"},
  };
  for (const auto& [rules, flags, input, output, message] : failures) {
    SCOPED_TRACE(rules + " " + flags);
    const Workshop workshop;
    workshop.build("%option main\n" + rules, flags);
    const ProgramResult result = workshop.scan(input);
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(result.errors, message + "\n");
    EXPECT_EQ(result.status, 2);
  }
}

TEST(CxxScanner, HandsErrorsToItsCaller) {
  const Workshop workshop;
  workshop.build(R"(%option noyywrap
%%
a   return 1;
u   { int pushed = 0; while (unput('a') == 0) ++pushed; return pushed; }
p   yy_pop_state();
%%
int main() {
  yyVeskLexer lexer(fopen(".", "r"));
  const auto next = [&] {
    lexer.yy_last_error_msg = "";
    const int result = lexer.yylex();
    printf("%d %s\n", result, lexer.yy_last_error_msg);
  };
  next(), next();
  lexer.switch_streams(stdin);
  next(), next(), next();
  while (lexer.yylex() == 1) continue;
})",
                 "-+ -s");
  const ProgramResult result = workshop.scan("?aup");
  // Reading a directory fails, and the call after that reports the end of input. On stdin, "?" has
  // no rule, "a" returns 1, and "u" returns the number of characters that it pushed back before
  // unput() failed.
  EXPECT_EQ(result.output,
            "-1 input in vesk scanner failed\n0 \n-1 vesk scanner jammed\n1 \n"
            "16384 vesk scanner push-back overflow\n");
  // main would return 0. The status comes from inside yylex(), when the loop has used up the
  // pushed-back letters and "p" pops an empty stack.
  EXPECT_EQ(result.status, 1);
}

TEST(DebugMode, TracesEveryMatch) {
  for (const char* flags : {"-d", "-d -+"}) {
    const Workshop workshop;
    // The indented line after %% is copied to the start of yylex(), so tracing is on before the
    // first match.
    workshop.build("%option main\n%%\n  yy_vesk_debug = 1;\nabc\n", flags);
    const std::string trace = workshop.scan("abcab").errors;
    for (const char* line :
         {"--accepting rule at line 4 (\"abc\")\n", "--(end of buffer or a NUL)\n",
          "--scanner backing up\n--accepting default rule (\"a\")\n", "--EOF (start condition 0)\n"})
      EXPECT_THAT(trace, HasSubstr(line)) << flags;
  }
}

// A buffer made outside the scanner, the way the VeskScanner module makes them.
yy_buffer_state* foreignBuffer(const std::string& text, FILE* file = nullptr) {
  // With a file, text must fit into YY_BUF_SIZE. The two extra bytes, zeroed by calloc, are the
  // NULs that end a buffer.
  const unsigned size = file ? YY_BUF_SIZE : text.size();
  char* characters = static_cast<char*>(std::calloc(size + 2, 1));
  text.copy(characters, text.size());
  return new (std::malloc(sizeof(yy_buffer_state)))
      yy_buffer_state{file, characters, characters,      size,         static_cast<int>(text.size()), 1,
                      0,    1,          file != nullptr, YY_BUFFER_NEW};
}

TEST(CxxScanner, ScansBuffersMadeElsewhere) {
  const std::string longWord(20000, 'w');
  EXPECT_THAT(scanWords(foreignBuffer("")), IsEmpty());
  EXPECT_THAT(scanWords(foreignBuffer("a " + longWord + "\nb")), ElementsAre("^a", longWord, "^b"));

  // Any value but 0 has to count as the start of a line, not just 1.
  for (int atLineStart : {0, 7}) {
    yy_buffer_state* buffer = foreignBuffer("a");
    buffer->yy_at_bol = atLineStart;
    EXPECT_THAT(scanWords(buffer), ElementsAre(atLineStart ? "^a" : "a"));
  }

  // The word that fitted in memory above is now read through a buffer of fixed size, which cannot
  // grow because saved states would be lost.
  const TempDirectory directory;
  FILE* file = std::fopen(directory.write("words", "a b " + longWord).c_str(), "rb");
  EXPECT_THAT(scanWords(foreignBuffer("", file)),
              ElementsAre("^a", "b",
                          "error: input buffer overflow, can't enlarge buffer because scanner uses REJECT"));
  // The scanner leaves a file that it was handed open, so it is closed here.
  std::fclose(file);
}

}  // namespace
