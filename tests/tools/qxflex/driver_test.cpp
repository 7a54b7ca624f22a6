// The program as the tool that runs it sees it: its lines, its status and the files that it leaves.

#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "tests/tools/qxflex/workshop.h"

namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;
using testing::StartsWith;

// A count of zero or less gives an empty string.
std::string repeated(const std::string& text, int count) {
  std::string all;
  while (count-- > 0) all += text;
  return all;
}

// One run of the generator: the rule file, what it must print and the flags it gets.
struct Outcome {
  std::string rules;
  // The lines on standard error without the closing "X:" line and without a final newline, both of
  // which expectOutcomes() adds. Empty if the run is to print nothing else.
  std::string lines;
  std::string flags = "";
};

// Runs each outcome in a workshop of its own, so that files left by one run cannot hide what
// another leaves. The status is checked twice, as the number in the "X:" line and as the exit
// status of the process.
void expectOutcomes(int status, const std::vector<Outcome>& outcomes) {
  for (const auto& [rules, lines, flags] : outcomes) {
    // Some rule sets are thousands of characters long, so just their start names the failing case.
    SCOPED_TRACE(flags + " " + rules.substr(0, 80));
    const Workshop workshop;
    const ProgramResult result = workshop.generate(rules, flags);
    // No lines give "X:0\n", and one line gives "E:...\nX:1\n", so an extra or a missing newline
    // fails as well.
    EXPECT_EQ(result.errors, lines + (lines.empty() ? "X:" : "\nX:") + std::to_string(status) + "\n");
    EXPECT_EQ(result.status, status);
    // The rule file is always there. A successful run adds the scanner, and a failed one must
    // leave no partial output behind.
    EXPECT_EQ(workshop.list().size(), status == 0 ? 2u : 1u);
  }
}

// One run reports several errors, each with its own line, because reading goes on after most of
// them. The lines must therefore come in the order of the rule file. A and B, which are defined by
// each other, must end in an error rather than in endless expansion.
TEST(Diagnostics, SyntaxErrorsFailTheRun) {
  expectOutcomes(
      1, {
             {"", "E:r.l:1: premature EOF"},
             {"D x\n%{\n%%\n", "E:r.l:3: premature EOF"},
             {"%foo\nD\nE x\nE y\n?\n%x 1\n%option warn bogus more\n%%\n",
              "E:r.l:1: unrecognized '%' directive\nE:r.l:2: incomplete name definition\nE:r.l:4: name "
              "defined twice\n"
              "E:r.l:5: bad character: ?\nE:r.l:6: unknown error processing section 1\n"
              "E:r.l:7: unrecognized %option: bogus"},
             {"%%\n{digit}+\n\"a\n[a\n[z-a]\n[[:foo:]]\n",
              "E:r.l:2: undefined definition {digit}\nE:r.l:3: missing quote\nE:r.l:4: bad character class\n"
              "E:r.l:5: negative range in character class\nE:r.l:6: bad character class expression: [:foo:]"},
             {"%%\nx{0}\nx{3,2}\nx{3a}\nx{3\n",
              "E:r.l:2: iteration value must be positive\nE:r.l:3: bad iteration values\n"
              "E:r.l:4: bad character inside {}'s\nE:r.l:5: missing }"},
             {"%%\n(a {\n(\n}\na/b/c\na/b$\n*\n<>a\n<$>a\n",
              "E:r.l:2: unrecognized rule\nE:r.l:5: trailing context used twice\nE:r.l:6: trailing context "
              "used twice\n"
              "E:r.l:7: unrecognized rule\nE:r.l:8: bad start condition list\nE:r.l:9: bad <start "
              "condition>: $"},
             {"A a{B}\nB {A}\n%%\n{A}\n", "E:r.l:4: unrecognized rule"},
             {"%%\na { \"}\" '}'\n", "E:r.l:2: EOF encountered inside an action"},
             {"%%\n" + repeated("(", 100000), "E:r.l:2: parser stack overflow\nE:r.l:2: fatal parse error"},
             // An error message is cut to 2047 characters.
             {"%%\n{" + std::string(3000, 'd') + "}\n",
              "E:r.l:2: " + ("undefined definition {" + std::string(3000, 'd')).substr(0, 2047)},
         });
}

// These errors carry no line of the rule file, and the first one ends the run, so each case
// expects a single line. The long file name shows the cut at 2047 characters: "can't open " takes
// 11 of them, which leaves 2036 for the name.
TEST(Diagnostics, ErrorsEndTheRun) {
  // Valid by itself, so that in the cases that use it the flags or the added %option are at fault.
  const std::string rules = "%%\na\n";
  expectOutcomes(
      1, {
             {rules, "E: can't open f", "-C f"},
             {rules, "E: can't open " + std::string(2036, 'f'), "-C " + std::string(3000, 'f')},
             {rules, "E: -o flag must be given separately", "-io"},
             {rules, "E: unknown -C option 'x'", "-Cex"},
             {rules, "E: could not create no/such", "-ono/such"},
             {rules, "E: can't open skeleton file none", "-Snone"},
             {rules, "E: input error reading skeleton file .", "-S."},
             {rules, "E: Can't use -+ with -l option", "-l+"},
             {rules, "E: Can't use -f or -F with -l option", "-lf"},
             {rules, "E: -Cf/-CF and -Cm don't make sense together", "-Cfm"},
             {rules, "E: -Cf/-CF and -I are incompatible", "-fI"},
             {rules, "E: -Cf and -CF are mutually exclusive", "-Cf -CF"},
             {"%option nofast\n" + rules, "E: Can't use -+ with -CF option", "-+"},
             {"%option yylineno\n" + rules, "E: -Cf/-CF and %option yylineno are incompatible", "-Cf"},
             {"%option yyclass=\"A\"\n" + rules, "E: %option yyclass only meaningful for C++ scanners"},
             {"%%\na REJECT;\n", "E: REJECT cannot be used with -f or -F", "-f"},
             {"%%\na+/b+\n", "E: variable trailing context rules cannot be used with -f or -F", "-F"},
             {"%%\n\\351\n", "E: scanner requires -8 flag to use the character \\351", "-Cf"},
             {"%%\n\\777\n", "E: bad character '\\777' detected in check_char()"},
             {"%%\n" + repeated("a\n", 8191), "E: too many rules (> 8191)!"},
             {"%%\na{99999999999}\n", "E: input rules are too complicated (>= 32000 NFA states)"},
         });
}

// Status 0 goes with "E:" lines as well as "W:" lines here, so a caller cannot tell failure by the
// letter. The two cases with a condition declared twice show that -w drops the warnings and keeps
// the "E:" lines. In the first case REJECT stands only in a comment and a string, which must not
// count as a use that -f forbids.
TEST(Diagnostics, SomeLinesLeaveTheRunSuccessful) {
  // Of the 2047 characters that a message may have, the text before the name, with its quote,
  // takes 6, so 2041 characters of the name remain and the closing quote is lost.
  const std::string longName(3000, 'N');
  expectOutcomes(
      0,
      {
          {"%%\na /* REJECT */ puts(\"REJECT\");\n", "", "-f"},
          // 22007 NFA states, where every alternative but the first joins the state before it.
          {"%%\na" + repeated("|a", 10999) + "\n", ""},
          {"%s A A\n%%\n<A,A,B>a\n",
           "E:r.l:1: start condition A declared twice\nW:r.l:3: <A> specified twice\n"
           "E:r.l:3: undeclared start condition B"},
          {"%s A A\n%%\n<A,A>a\na\n", "E:r.l:1: start condition A declared twice", "-w"},
          {"%x " + longName + "\n%%\n<" + longName + ">a\n", "E:r.l:1: name \"" + longName.substr(0, 2041)},
          {"%%\n<<EOF>>\n<INITIAL><<EOF>>\n<<EOF>>\n",
           "E:r.l:3: multiple <<EOF>> rules for start condition INITIAL\n"
           "W:r.l:4: all start conditions already have <<EOF>> rules"},
          {"%option subset-sort nosubset-sort\n%%\n[a-z]+ |\nif\n", "W:r.l:4: rule cannot be matched"},
          {"%%\na |\nb/c\n", "W:r.l:3: trailing context made variable due to preceding '|' action"},
          {"%%\nx+/y+\nzx*/xy*\n", "W:r.l:3: dangerous trailing context"},
          {"%array\n%%\n", "W:r.l:2: %array incompatible with -+ option", "-+"},
          {"%%\na\n%%\n", "W:r.l:3: -s option given but default rule can be matched", "-s"},
          {"%%\n^a yymore();\nb+/c+\n",
           "E:r.l:2: '^' operator results in sub-optimal performance\nVariable trailing context rule at "
           "line 3\n"
           "-I (interactive) entails a minor performance penalty\nyymore() entails a minor performance "
           "penalty\n"
           "Variable trailing context rules entail a large performance penalty",
           "-pp"},
      });
}

// Version, usage, an unknown flag and unreadable input all end the program before the usual "X:"
// line, so expectOutcomes() does not fit them.
TEST(Driver, SomeExitsHaveNoEndLine) {
  // The program is named as it was called.
  const Workshop workshop;
  const std::string program = QX_HOME "/bin/qxflex";
  // Status, standard output and standard error in one string, so that one comparison also shows
  // that the stream not expected to carry text is empty.
  const auto outcome = [&](const std::string& arguments) {
    const ProgramResult result = workshop.qxflex(arguments);
    return std::to_string(result.status) + "|" + result.output + "|" + result.errors;
  };
  EXPECT_EQ(outcome("--version"), "0|" + program + " version 2.5.3\n|");
  EXPECT_EQ(outcome("-x"),
            "1||" + program + ": unknown flag 'x'.  For usage, try\n\t" + program + " --help\n");
  // A directory can be opened but not read, so the failure comes from the scanner that reads the
  // rules and brings that scanner's status 2 instead of 1.
  EXPECT_EQ(outcome("."), "2||input in vesk scanner failed\n");
  EXPECT_THAT(outcome("-+?"),
              AllOf(StartsWith("0|" + program + " [-bcdf"), HasSubstr("instead of lex.yy.cc\n"),
                    EndsWith("\t--version  report " + program + " version\n|")));

  ASSERT_EQ(symlink(program.c_str(), (workshop / "qxflex+").c_str()), 0);
  // The directory is set so that "./qxflex+" finds the link. The version line must then give the
  // name of the link and not that of its target.
  const ProgramResult result = runProgram({"./qxflex+", "-Vt"}, {}, {.directory = workshop.path()});
  EXPECT_EQ(result.output, "./qxflex+ version 2.5.3\n");
}

TEST(Driver, ReadsSeveralFilesAsOne) {
  const Workshop workshop;
  // The name starts with a dash, so it can only be given after "--". The lone "-" that follows it
  // in the call stands for standard input.
  workshop.write("-first", "D x\n%%");
  // D is known from the first file, so only E is undefined. Its line is 2 because lines are
  // counted anew in each file.
  EXPECT_EQ(workshop.qxflex("-- -first -", "{D}\n{E}\n").errors,
            "E:<stdin>:2: undefined definition {E}\nX:1\n");

  // A file that is missing is found so when the one before it ends.
  workshop.write("second", "%%\n{E}\n");
  EXPECT_EQ(workshop.qxflex("second missing").errors,
            "E:second:2: undefined definition {E}\nE: can't open missing\nX:1\n");
  // With nothing read before it, the missing file is the only thing reported.
  EXPECT_EQ(workshop.qxflex("missing second").errors, "E: can't open missing\nX:1\n");
  // None of the three failed runs has left a scanner.
  EXPECT_THAT(workshop.list(), ElementsAre("-first", "second"));
}

// Each write to /dev/full fails for lack of space, although opening it succeeds.
TEST(Driver, ReportsAFullDevice) {
  const Workshop workshop;
  ASSERT_EQ(symlink("/dev/full", (workshop / "full").c_str()), 0);
  EXPECT_EQ(workshop.generate("%%\n", "-ofull").errors, "E: error writing output file full\nX:1\n");
  // The syntax error does not hide the failed write: both are reported, in the order in which they
  // are found.
  EXPECT_EQ(workshop.generate("%%\n(\n", "-ofull").errors,
            "E:r.l:2: unrecognized rule\nE: error writing output file full\nX:1\n");
  // The link is still there, unlike the ordinary output file that a failed run leaves out.
  EXPECT_THAT(workshop.list(), ElementsAre("full", "r.l"));

  // The shell makes the redirection, and "$0" is the program's path, the argument after the
  // script. With exec the program takes the shell's place, so the status is its own.
  const ProgramResult result =
      runProgram({"sh", "-c", "exec \"$0\" -t > /dev/full", QX_HOME "/bin/qxflex"}, "%%\n");
  EXPECT_EQ(result.errors, "E: error writing output file <stdout>\nX:1\n");
  EXPECT_EQ(result.status, 1);
}

// Standard output cannot be taken back like a file, so what has been written shows how far a run
// got. Each failure below comes at a later stage than the one before it.
TEST(Driver, AFailedRunOnStandardOutputHasWrittenWhatCameBefore) {
  const Workshop workshop;
  // The lines that start with %% divide the skeleton into parts, and the scanner's own text goes
  // between them. The line %x is not a valid one, which makes the run fail after "third" and
  // before "fourth".
  workshop.write("mine", "first\n%% 1\nsecond\n%% 2\nthird\n%x\nfourth\n");
  const std::string prologue =
      "typedef unsigned char YY_CHAR;\nFILE *yyin = (FILE *) 0, *yyout = (FILE *) 0;\n"
      "typedef int yy_state_type;\nextern char *yytext;\n#define yytext_ptr yytext\n";
  const auto run = [&](const std::string& rules) {
    const ProgramResult result = workshop.generate(rules, "-t -Smine");
    return result.output + "|" + result.errors;
  };
  // The first part of the skeleton follows section 1, the prologue the rules, and the rest the tables.
  EXPECT_EQ(run("%%\n(\n"), "first\n|E:r.l:2: unrecognized rule\nX:1\n");
  // The class name is checked after the rules have been read, so the prologue is already out, but
  // nothing of the second part.
  EXPECT_EQ(run("%option yyclass=\"A\"\n%%\n"),
            "first\n" + prologue + "|E: %option yyclass only meaningful for C++ scanners\nX:1\n");
  // The renaming macros come before the skeleton's first part, because the names in that part must
  // be renamed too.
  EXPECT_THAT(run("%option prefix=\"qx\"\n%%\n"),
              AllOf(StartsWith("#define yy_create_buffer qx_create_buffer\n"),
                    HasSubstr("#define yywrap qxwrap\n\nfirst\n" + prologue + "second\n"),
                    EndsWith("third\n|E: fatal internal error, bad line in skeleton file\nX:1\n")));
}

TEST(Driver, OpensTheBackupFileBeforeWhatFollowsTheRules) {
  const Workshop workshop;
  // A directory of that name keeps the file from being created.
  std::filesystem::create_directory(workshop / "lex.backup");
  // REJECT together with -f would be an error of its own, and -p would print a report. Neither
  // shows up, so the backup file must be opened before both.
  EXPECT_EQ(workshop.generate("%%\na REJECT;\n", "-b -f -p").errors,
            "E: could not create backing-up info file lex.backup\nX:1\n");
}

TEST(Output, PrefixRenamesTheEntryPoints) {
  const Workshop workshop;
  EXPECT_EQ(workshop.generate("%option c++ prefix=\"qx\"\n%%\n").status, 0);
  // The pattern is tied to the start of the file and counts the macros: yyVeskLexer,
  // yy_lexer_create, 13 more of the yy_lexer_ functions and yywrap. A new function of that family
  // changes the count.
  EXPECT_THAT(
      workshop.read("lex.qx.cc"),
      ContainsRegex("^#define yyVeskLexer qxVeskLexer\n#define yy_lexer_create qx_lexer_create\n"
                    "(#define yy_lexer_[A-Za-z]+ qx_lexer_[A-Za-z]+\n){13}#define yywrap qxwrap\n\n"));
  // Without a prefix there is nothing to rename, so the names must not appear at all.
  EXPECT_THAT(workshop.generate("%%\n", "-+t").output, Not(HasSubstr("yy_lexer_")));
}

// The scanner has no macro for a start condition of too long a name, which the rule file may then define.
TEST(Output, AStartConditionOfALongNameIsDeclared) {
  const std::string name(1025, 'N');
  const Workshop workshop;
  workshop.build("%x " + name + "\n%{\n#define " + name + " 1\n%}\n%option main\n%%\na BEGIN(" + name +
                 ");\n<" + name + ">b putchar('!');\n");
  const std::string text = workshop.read("scanner.c");
  ASSERT_THAT(text, HasSubstr("case YY_STATE_EOF(" + name + "):"));
  // The first and the last match are the same, so the only definition is the one copied from the
  // rule file. A second one from the generator would clash with it.
  EXPECT_EQ(text.find("#define " + name), text.rfind("#define " + name));
  // The first "b" is echoed, "a" begins the condition with the long name, and the second "b" is
  // matched there.
  EXPECT_EQ(workshop.scan("bab").output, "b!");
}

TEST(Output, LineDirectivesAreTrue) {
  const Workshop workshop;
  const std::string rules =
      "%{\n#define WHERE printf(\"%s:%d \", __FILE__, __LINE__);\n#define ECHO WHERE\n%}\n"
      "%option main\n%%\na WHERE\nb {\n  WHERE }\n";
  workshop.build(rules);
  EXPECT_EQ(workshop.scan("ab").output, "r.l:7 r.l:9 ");

  const std::string text = workshop.read("scanner.c");
  const size_t last = text.rfind("#line");
  const auto following = std::count(text.begin(), text.begin() + last, '\n') + 2;
  EXPECT_THAT(text.substr(last), StartsWith("#line " + std::to_string(following) + " \"scanner.c\"\n"));

  // A quote, a backslash and a newline in the file's name must be escaped, or the directive would
  // not be a valid string on one line.
  const std::string odd = workshop.write("a\"b\\c\nd", rules);
  EXPECT_THAT(runProgram({QX_HOME "/bin/qxflex", "-t", odd}).output, HasSubstr("/a\\\"b\\\\c\\nd\"\n"));
  EXPECT_THAT(workshop.generate(rules, "-tL").output, Not(HasSubstr("#line")));
}

TEST(Output, LineDirectivesNameTheFileThatOGives) {
  const Workshop workshop;
  // Collects the distinct file names of all #line directives. The pattern stops at the first
  // quote, so it suits names without escaped quotes.
  const auto namedFiles = [](const std::string& text) {
    static const std::regex directive("#line [0-9]+ \"([^\"]*)\"\n");
    std::set<std::string> names;
    for (std::sregex_iterator at(text.begin(), text.end(), directive), end; at != end; ++at)
      names.insert((*at)[1]);
    return names;
  };
  // An empty file means that the scanner goes to standard output. The first case combines both
  // flags: -t decides where the text goes, and -o still decides the name in the directives.
  const struct {
    std::string flags, file, name;
  } cases[] = {
      {"-t -ofoo.c", "", "foo.c"},
      {"-ofoo.c", "foo.c", "foo.c"},
      {"-t", "", "<stdout>"},
      {"", "lex.yy.c", "lex.yy.c"},
  };
  for (const auto& [flags, file, name] : cases) {
    SCOPED_TRACE(flags);
    const ProgramResult result = workshop.generate("%{\nint x;\n%}\n%%\na x++;\n", flags);
    const std::string text = file.empty() ? result.output : workshop.read(file);
    // Comparing whole sets also rules out a third name, such as the default one next to the one
    // given with -o.
    EXPECT_EQ(namedFiles(text), (std::set<std::string>{"r.l", name}));
    // A directive for the scanner itself opens the text only if -o was given; in the other cases
    // the text must start differently.
    EXPECT_EQ(text.starts_with("#line 2 \"" + name + "\"\n"), flags.find("-o") != flags.npos);
  }
}

// A full table goes out as the automaton is made, right after the prologue; the transitions on NUL follow
// the variables of backing up, and the rules' lines the switch of the trace.
TEST(Output, TablesStandWhereTheRunMakesThem) {
  const Workshop workshop;
  const std::string text = workshop.generate("%%\nabc x();\na y();\n", "-Cf -d -t").output;
  // Holds where each expected line was found, in the order in which the lines should appear.
  std::vector<size_t> places;
  for (const char* line :
       {"#define yytext_ptr yytext\nstatic yyconst short yy_nxt[][", "#define YY_NUM_RULES",
        "static yy_state_type yy_last_accepting_state;", "yy_NUL_trans[",
        "int yy_vesk_debug = 1;\nstatic yyconst short yy_rule_linenum["}) {
    places.push_back(text.find(line));
    // Checked for each line because npos is the largest value: if the last line were missing, the
    // places would still be sorted.
    EXPECT_NE(places.back(), std::string::npos) << line;
  }
  EXPECT_TRUE(std::ranges::is_sorted(places));
}

TEST(Output, ASkeletonFileReplacesTheBuiltInOne) {
  const Workshop workshop;
  // The built-in skeleton with one more line at its start, so the scanner still works and the
  // comment proves which skeleton was used.
  workshop.write("mine",
                 "/* Mine. */\n" + readFile(QX_SOURCE_DIR "/platform/tools/vesk/qxflex/scanner.skel"));
  workshop.build("%option main\n%%\na putchar('!');\n", "-Smine");
  EXPECT_THAT(workshop.read("scanner.c"), HasSubstr("/* Mine. */"));
  EXPECT_EQ(workshop.scan("bab").output, "b!b");

  // A bad line has to end the run with an error instead of being copied into the scanner.
  workshop.write("mine", "%x\n");
  EXPECT_EQ(workshop.generate("%%\n", "-Smine").errors,
            "E: fatal internal error, bad line in skeleton file\nX:1\n");
}

TEST(Reports, BackingUpNamesStatesAndLines) {
  const Workshop workshop;
  // The outcome of the run is ignored here. Each run writes the report anew, so the file read is
  // that of the latest call.
  const auto report = [&](const std::string& rules, const std::string& flags) {
    workshop.generate(rules, flags);
    return workshop.read("lex.backup");
  };
  // Without fast tables there is an end-of-buffer state, which accepts nothing (#3 here).
  const std::string endOfBuffer =
      "State #3 is non-accepting -\n associated rule line numbers:\n out-transitions: [ ]\n jam-transitions: "
      "EOF ";
  EXPECT_EQ(report("%%\na\nab\n", "-bF"), "No backing up.\n");
  EXPECT_EQ(report("%%\na\nab\n", "-b"),
            endOfBuffer + "[ \\000-\\377 ]\n\nCompressed tables always back up.\n");
  EXPECT_THAT(report("%option subset-sort\n%%\na\nab\n", "-b"),
              EndsWith("Compressed tables always back up.\n"));
  // After "ab" neither rule has matched, and only c to f lead on. On anything else the scanner
  // must go back to "a", which the default rule accepts. That is state 6, listed with the lines of
  // both rules, and the end-of-buffer state makes the count 2. The sets end at \177 because -f
  // makes a 7-bit scanner.
  EXPECT_EQ(
      report("%%\nabc\nab[d-f]\n", "-bf"),
      endOfBuffer +
          "[ \\000-\\177 ]\n\n"
          "State #6 is non-accepting -\n associated rule line numbers:\n\t2\t3\n out-transitions: [ c-f ]\n"
          " jam-transitions: EOF [ \\000-b g-\\177 ]\n\n2 backing up (non-accepting) states.\n");
}

TEST(Reports, BackingUpSummaryIsWrittenWhenTheRunFailsAfterOpeningIt) {
  const Workshop workshop;
  ASSERT_EQ(symlink("/dev/full", (workshop / "full").c_str()), 0);
  // The old report is removed first, since otherwise one from an earlier run could pass for the
  // new one. "(none)" tells a file that was never created from an empty one.
  const auto failedReport = [&](const std::string& rules, const std::string& flags) {
    std::filesystem::remove(workshop / "lex.backup");
    EXPECT_EQ(workshop.generate(rules, flags).status, 1) << flags << " " << rules;
    return std::filesystem::exists(workshop / "lex.backup") ? workshop.read("lex.backup") : "(none)";
  };
  EXPECT_EQ(failedReport("%%\na REJECT;\n", "-t -f -b"), "No backing up.\n");
  EXPECT_EQ(failedReport("%option yyclass=\"A\"\n%%\na\n", "-b"), "No backing up.\n");
  // The file is opened once the rules have been read.
  EXPECT_EQ(failedReport("%%\n(\n", "-b"), "(none)");

  // Writing the scanner fails only after the DFA has been built, so the report is whole.
  ASSERT_EQ(workshop.generate("%%\na\nab\n", "-b").status, 0);
  // Taken from a run that succeeds, so that the report of the failed run below can be compared
  // with it in full.
  const std::string whole = workshop.read("lex.backup");
  EXPECT_THAT(whole, AllOf(StartsWith("State #"), EndsWith("Compressed tables always back up.\n")));
  EXPECT_EQ(failedReport("%%\na\nab\n", "-b -ofull"), whole);
}

TEST(Reports, AGrowthOfTheDfaTableIsOneReallocation) {
  // 90 words of 12 letters that share no prefix longer than one letter: 1003 DFA states, so that only
  // the table of DFA states, which also holds the base-def entries, outgrows its first size.
  std::string rules = "%%\n";
  // The first letter goes from a to i and the second from a to j. That gives 9 states for the
  // first letters and 90 * 11 for the rest, 999 together, which leaves 4 states that belong to no
  // word. The table starts with room for 1000 and so has to grow once.
  for (int word = 0; word < 90; ++word)
    rules +=
        std::string{static_cast<char>('a' + word / 10), static_cast<char>('a' + word % 10)} + "klmnopqrst\n";
  const Workshop workshop;
  // Both table formats have to count the growth as one set, however many arrays are enlarged
  // together.
  for (const std::string flags : {"-v", "-v -Cf"}) {
    SCOPED_TRACE(flags);
    EXPECT_THAT(
        workshop.generate(rules, flags).errors,
        AllOf(HasSubstr("  1003/2000 DFA states"), HasSubstr("\n  1 sets of reallocations needed\n")));
  }
  EXPECT_THAT(workshop.generate(rules, "-v").errors, HasSubstr("\n  1003/2000 base-def entries created\n"));
}

TEST(Reports, HashCollisionsAreSetsOfTheSameSum) {
  // After a, the scanner of ab|ba is in the NFA states 4 and 12 (of the default rule), and after ab or
  // ba in 7 and 9: as many states of the same sum, so the second set meets the first twice.
  const Workshop workshop;
  EXPECT_THAT(workshop.generate("%%\nab|ba\n", "-v").errors,
              HasSubstr("\n  2 (0 saved) hash collisions, 4 DFAs equal\n"));
}

// A class is counted as the rules write it, with the characters that its text lists. The default rule has
// one of its own, which lists none, and every '.' shares one.
TEST(Reports, ClassesAreThoseThatTheRulesWrite) {
  // In the first case the two classes hold the same letters but are written differently, so both
  // count: 2 * 26 = 52 words, and the default rule's class makes three. In the third, [a-z] takes
  // 26 words and "." and [^\n] one each, 28 in all, and the second {D} is the one reuse. With -i,
  // [A-Za-z] is stored as 26 letters.
  const struct {
    std::string rules, flags, classes;
  } cases[] = {
      {"%%\n[a-z]\n[a-mn-z]\n", "", "3/100 character classes needed 52/500 words of storage, 0 reused"},
      {"%%\n[^a]\n", "", "2/100 character classes needed 1/500 words of storage, 0 reused"},
      {"D [a-z]\n%%\n{D}\n{D}x\n.\n.\n[^\\n]\n", "",
       "4/100 character classes needed 28/500 words of storage, 1 reused"},
      {"%%\n[A-Za-z]\nAb\n", "-i", "2/100 character classes needed 26/500 words of storage, 0 reused"},
  };
  const Workshop workshop;
  for (const auto& [rules, flags, classes] : cases)
    EXPECT_THAT(workshop.generate(rules, flags + " -v").errors, HasSubstr("\n  " + classes + "\n")) << rules;

  // Rule 3 repeats the text of rule 1 and so shows that class's number, while rule 2 has one of
  // its own.
  EXPECT_THAT(workshop.generate("%%\n[a-z]\n[a-mn-z]\n[a-z]\n", "-T").errors,
              StartsWith("%%\n1\t[1]\n2\t[2]\n3\t[1]\n"));
  // A case-insensitive letter is read as a character, of either case.
  EXPECT_THAT(workshop.generate("%%\nA\n", "-i -T").errors, HasSubstr("\t 97:  "));
}

// An alternation or an optional part that ends in a state of no symbol and no successor has that state for
// its join, and the DFA is made from that automaton: wherever the branches meet, they go on in one state.
TEST(Reports, JoinsAreMadeOnlyWhereNeeded) {
  const Workshop workshop;
  const struct {
    std::string rules, states, epsilons, dfaStates;
  } cases[] = {
      {"a|b|c", "13/2000 NFA states", "9 epsilon states, 4 double epsilon states", "5/1000 DFA states"},
      {"(a|b)?", "12/2000 NFA states", "9 epsilon states, 4 double epsilon states", "5/1000 DFA states"},
      {"(a|\"\")", "10/2000 NFA states", "8 epsilon states, 3 double epsilon states", "5/1000 DFA states"},
      {"(a|b|c)+", "14/2000 NFA states", "10 epsilon states, 5 double epsilon states", "6/1000 DFA states"},
      {"(a|b|c){1,3}d", "28/2000 NFA states", "17 epsilon states, 10 double epsilon states",
       "8/1000 DFA states"},
  };
  for (const auto& [rules, states, epsilons, dfaStates] : cases) {
    const std::string report = workshop.generate("%%\n" + rules + "\n", "-v").errors;
    // The DFA count is followed by its number of words in parentheses, which is left open here.
    EXPECT_THAT(report, AllOf(HasSubstr("\n  " + states + "\n"), HasSubstr("\n  " + epsilons + "\n"),
                              HasSubstr("\n  " + dfaStates + " (")))
        << rules;
  }

  // After c, as after a and b, the automaton is in state 5, and so the DFA in one state.
  EXPECT_THAT(workshop.generate("%%\na|b|c\n", "-T").errors,
              AllOf(HasSubstr("nfa with start state 13\n"), HasSubstr("\nstate #    7\t 99:     5,    0\n"),
                    HasSubstr("\nstate #   13\t257:    10,   11\n********** end of dump\n"),
                    HasSubstr("DFA Dump:\n\nstate # 1:\n\t1\t4\n\t2\t5\n\t3\t5\n\t4\t5\n")));

  // Nor does the scanner back up in two states after x(a|b) and xc that both wait for d.
  workshop.generate("%%\nx(a|b|c)d\n", "-b -f");
  // The two states are the end-of-buffer state and state 6, the single one in which all three
  // branches wait for d.
  EXPECT_THAT(workshop.read("lex.backup"),
              AllOf(HasSubstr("\nState #6 is non-accepting -\n"), Not(HasSubstr("State #7")),
                    EndsWith("\n2 backing up (non-accepting) states.\n")));
}

TEST(Reports, StatisticsAndTraceHaveTheirForms) {
  const Workshop workshop;
  const std::string rules = "%%\n^[a-z]+\n<INITIAL>if\n";
  // Each N on its own stands for some number, and the rest must match to the letter, up to the
  // "X:0" at the end. The fixed 4 equivalence classes follow from the rules: i, f, the other
  // letters, and everything else.
  std::string form = R"(.*/bin/qxflex version 2.5.3 usage statistics:
  scanner options: -ivwI8 -Cem -Pqx
  N/2000 NFA states
  N/1000 DFA states \(N words\)
  2 rules
  Compressed tables always back-up
  Beginning-of-line patterns used
  1/40 start conditions
  N epsilon states, N double epsilon states
  N/100 character classes needed N/500 words of storage, N reused
  N state/nextstate pairs created
  N/N unique/duplicate transitions
  N/N base-def entries created
  N/N \(peak N\) nxt-chk entries created
  N/N \(peak N\) template nxt-chk entries created
  N empty table entries
  N protos created
  N templates created, N uses
  4/256 equivalence classes created
  N/256 meta-equivalence classes created
  N \(N saved\) hash collisions, N DFAs equal
  N sets of reallocations needed
  N total table entries needed
X:0
)";
  // Turns the N placeholders into a pattern for digits. An N with a letter after it, as in NFA, is
  // part of a word and stays. The search starts behind the last hit, and the inserted text holds
  // no N, so the loop ends.
  for (size_t at = 0; (at = form.find('N', at + 1)) != form.npos;)
    if (!std::isalpha(form[at + 1])) form.replace(at, 1, "[0-9]+");
  EXPECT_THAT(workshop.generate(rules, "-viw -Pqx").errors, MatchesRegex(form));
  // A run that fails still prints its statistics before the "X:1" line.
  EXPECT_THAT(workshop.qxflex("-v missing").errors, EndsWith(" total table entries needed\nX:1\n"));

  // In the trace a class appears as its number in brackets. State 4 accepts rule 3, which is the
  // default rule after the two given.
  EXPECT_THAT(workshop.generate(rules, "-T").errors,
              AllOf(StartsWith("%%\n1\t^[1]+\n2\t<'INITIAL'>if\nEnd Marker\n"),
                    ContainsRegex("\\* beginning dump of nfa with start state [0-9]+\nstate #    1\t"),
                    HasSubstr("* end of dump\n\n\nDFA Dump:\n\nstate # 1:\n\t1\t4\n"),
                    HasSubstr("\n\nEquivalence Classes:\n\n\\000 = 1       = 1     @ = 1 "),
                    HasSubstr("\n\nMeta-Equivalence Classes:\n1 = 1\n"),
                    HasSubstr("state # 1 accepts: [0]\nstate # 2 accepts: [0]\n"),
                    HasSubstr("state # 4 accepts: [3]\n")));
}

}  // namespace
