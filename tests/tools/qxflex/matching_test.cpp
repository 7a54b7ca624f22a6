// Every form of table against a reference that tries each rule at each place.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "tests/tools/qxflex/workshop.h"

namespace {

using namespace std::string_literals;
using Places = std::set<size_t>;

// A pattern as a rule file spells it, and the places where it can end when it begins at some.
struct Regex {
  std::string spelling;
  // Takes a set of starts and gives every place just past a possible match, so that a following
  // part can try each; an empty set means no match.
  std::function<Places(const std::string&, Places)> ends;
};

Regex oneOf(std::string spelling, std::function<bool(unsigned char)> matches) {
  return {spelling, [=](const std::string& text, Places starts) {
            Places ends;
            for (size_t at : starts)
              if (at < text.size() && matches(text[at])) ends.insert(at + 1);
            return ends;
          }};
}

// An empty list that is negated admits any character. The list is a std::string because it may
// hold a NUL.
Regex oneOf(std::string spelling, std::string members, bool negated = false) {
  return oneOf(spelling, [=](unsigned char c) { return (members.find(c) != members.npos) != negated; });
}

Regex operator+(Regex a, Regex b) {
  return {a.spelling + b.spelling,
          [=](auto& text, Places starts) { return b.ends(text, a.ends(text, starts)); }};
}

Regex operator|(Regex a, Regex b) {
  return {"(" + a.spelling + "|" + b.spelling + ")", [=](auto& text, Places starts) {
            Places ends = a.ends(text, starts);
            ends.merge(b.ends(text, starts));
            return ends;
          }};
}

constexpr int Any = 1 << 30;

// Gathers the ends after least to most repetitions. With a* on "aab" from 0, the places go {0},
// {1}, {2} and then none, so the ends are 0, 1 and 2.
Regex times(Regex body, int least, int most, std::string suffix) {
  return {"(" + body.spelling + ")" + suffix, [=](auto& text, Places places) {
            Places ends;
            for (int count = 0; count <= most && !places.empty(); ++count) {
              // A place already among the ends was reached with fewer repetitions and leads to
              // nothing new. Dropping it also ends the loop early when the body can match nothing,
              // as in (a*)*.
              if (count >= least) std::erase_if(places, [&](size_t at) { return !ends.insert(at).second; });
              places = body.ends(text, places);
            }
            return ends;
          }};
}

Regex star(Regex body) { return times(body, 0, Any, "*"); }
Regex plus(Regex body) { return times(body, 1, Any, "+"); }
Regex maybe(Regex body) { return times(body, 0, 1, "?"); }

// An empty word gives back the starts unchanged, which referenceScan() relies on for rules without
// trailing context.
Regex literal(std::string word) {
  return {'"' + word + '"', [=](const std::string& text, Places starts) {
            Places ends;
            for (size_t at : starts)
              if (text.compare(at, word.size(), word) == 0) ends.insert(at + word.size());
            return ends;
          }};
}

// The first operand is drawn before the switch, so the order of draws, and with it the pattern,
// depends on the seed alone.
Regex randomRegex(std::mt19937& random, int depth) {
  const Regex atoms[] = {literal("a"), literal("b"), oneOf("\\0", "\0"s), oneOf("[\\x00a-b]", "ab\0"s)};
  if (depth == 0) return atoms[random() % std::size(atoms)];
  const Regex first = randomRegex(random, depth - 1);
  switch (random() % 10) {
    case 0: return star(first);
    case 1: return maybe(first);
    case 2: return times(first, 2, 2, "{2}");
    case 3: return times(first, 0, 2, "{0,2}");
    case 4: return times(first, 2, Any, "{2,}");
    case 5: return first | randomRegex(random, depth - 1);
    default: return first + randomRegex(random, depth - 1);
  }
}

struct Rule {
  Regex regex;
  bool atLineStart = false;
  std::string followedBy = "";
};

const std::vector<std::string> Keywords = {
    "if",  "in",      "int", "interface", "else", "elseif", "end",  "case", "catch", "class",
    "fun", "functor", "for", "from",      "proc", "thread", "then", "try",  "local", "lock"};

// The order decides between matches of equal length: the keywords stand before the rule for names,
// so "if" is a keyword while "iffy" is a name.
std::vector<Rule> makeRules() {
  const Regex digits = plus(oneOf("[[:digit:]]", ::isdigit));
  const Regex letter =
      oneOf("[a-zA-Z_\\300-\\377]", [](int c) { return ::isalpha(c) || c == '_' || c >= 0300; });
  std::vector<Rule> rules;
  for (const std::string& keyword : Keywords) rules.push_back({literal(keyword)});
  // Digits before two dots have a rule of their own: on "12.." it spans four characters against
  // two for plain digits and wins, yet its token is only "12".
  rules.insert(rules.end(), {
                                {literal("#") + star(oneOf(".", "\n", true)), true},
                                {letter + star(letter | digits)},
                                {digits + literal(".") + digits +
                                 maybe(oneOf("[eE]", "eE") + maybe(oneOf("[-+]", "+-")) + digits)},
                                {digits, false, ".."},
                                {digits},
                                {literal("'") + star(oneOf("[^'\\n]", "'\n", true)) + literal("'")},
                                {plus(oneOf("[] \\t]", "] \t"))},
                            });
  // The fixed seed gives every form the same rules. The leading @ keeps each pattern from matching
  // nothing, whatever the random part allows.
  std::mt19937 random(1);
  for (int count = 0; count < 12; ++count) rules.push_back({literal("@") + randomRegex(random, 3)});
  // Matches any one character, so that some rule matches everywhere; being last, it loses every
  // tie.
  rules.push_back({oneOf("(.|\\n)", "", true)});
  return rules;
}

// Mixes short random pieces with three long tokens, each begun on a new line so that no earlier
// name or # line swallows it. The third opens a quote that its line never closes, so the scanner
// must go back over 9000 blanks to the quote alone.
std::string makeInput(size_t longestToken) {
  std::vector<std::string> pieces = {" ", "\n", "#", "'",    ".",    "..", "12", "1.5", "e",  "e+",
                                     "]", "\t", "_", "\xe9", "\x80", "@",  "@",  "@a",  "@b", "@\0"s};
  for (int count = 0; count < 4; ++count) pieces.insert(pieces.end(), {"a", "b", "\0"s, " "});
  pieces.insert(pieces.end(), Keywords.begin(), Keywords.end());

  std::mt19937 random(2);
  std::string input;
  for (const std::string& longToken :
       {std::string(longestToken, 'x'), "'" + std::string(9000, '\0') + "'", "'" + std::string(9000, ' ')}) {
    for (int count = 0; count < 4000; ++count) input += pieces[random() % pieces.size()];
    input += "\n" + longToken + "\n";
  }
  // The input ends where "1." could still become a number with a fraction, so the match has to
  // fall back to "1" at the end of the file.
  return input + "1.";
}

// Each action prints the index of its rule and then the token, the same form in which
// referenceScan() writes its output.
std::string ruleFile(const std::vector<Rule>& rules) {
  std::string text = "%option main\n%%\n";
  for (size_t number = 0; const Rule& rule : rules) {
    text += (rule.atLineStart ? "^" : "") + rule.regex.spelling;
    if (!rule.followedBy.empty()) text += "/" + literal(rule.followedBy).spelling;
    text += " printf(\"<" + std::to_string(number++) + ">\"); ECHO;\n";
  }
  return text;
}

// Takes the longest match at each place, and the first rule among equals because only a longer
// match replaces the winner. Some rule must match everywhere, or the place would not advance.
std::string referenceScan(const std::vector<Rule>& rules, const std::string& input) {
  std::string output;
  for (size_t at = 0; at < input.size();) {
    size_t winner = 0, longest = at;
    for (size_t number = 0; number < rules.size(); ++number) {
      const Rule& rule = rules[number];
      if (rule.atLineStart && at > 0 && input[at - 1] != '\n') continue;
      const Places ends = literal(rule.followedBy).ends(input, rule.regex.ends(input, {at}));
      if (!ends.empty() && *ends.rbegin() > longest)
        std::tie(winner, longest) = std::pair(number, *ends.rbegin());
    }
    const size_t end = longest - rules[winner].followedBy.size();
    output += "<" + std::to_string(winner) + ">" + input.substr(at, end - at);
    at = end;
  }
  return output;
}

struct Form {
  const char* name;
  const char* flags;
  const char* compilerFlags = "-DYY_READ_BUF_SIZE=61";
  // The form with YYLMAX=16384 sets 16000 here, to keep its longest token below that limit.
  size_t longestToken = 40000;
};

class Matching : public testing::TestWithParam<Form> {};

TEST_P(Matching, AgreesWithTheReference) {
  const std::vector<Rule> rules = makeRules();
  const std::string input = makeInput(GetParam().longestToken);
  const Workshop workshop;
  workshop.build(ruleFile(rules), GetParam().flags, GetParam().compilerFlags);
  const ProgramResult result = workshop.scan(input);
  ASSERT_EQ(result.errors, "");

  const std::string expected = referenceScan(rules, input);
  const size_t same = std::ranges::mismatch(result.output, expected).in2 - expected.begin();
  // Shows 60 characters around the first difference instead of the whole output. The minimum keeps
  // the subtraction from wrapping: with same at 10, from is 0.
  const size_t from = same - std::min<size_t>(same, 30);
  EXPECT_EQ(result.output.substr(from, 60), expected.substr(from, 60)) << "at " << same;
}

const Form Forms[] = {
    {"Default", "-Cem", ""},
    {"CompiledAsCxx", "-Cem -B", "-xc++"},
    {"NoClasses", "-C"},
    {"MetaClassesOnly", "-Cm"},
    {"Aligned", "-Ca", "-std=c89"},
    {"Full", "-Cf -8"},
    {"FullWithClasses", "-Cfer"},
    {"Fast", "-CF -8"},
    {"FastWithClasses", "-CFe", "-xc++ -DYY_BUF_SIZE=1"},
    {"Class", "-+", ""},
    {"ClassWithFullTables", "-+ -Cfe"},
    {"AllMatchesKept", "-l", "-DYYLMAX=16384", 16000},
};
INSTANTIATE_TEST_SUITE_P(Forms, Matching, testing::ValuesIn(Forms),
                         [](auto& info) { return info.param.name; });

// The automaton must remember the last 15 characters, which takes more states than a short can number.
TEST(LargeTables, UseLongElements) {
  const std::string word = "ba" + std::string(14, 'b');
  const struct {
    const char* flags;
    std::vector<const char*> declarations;
  } forms[] = {
      {"-Cem",
       {"short yy_accept[", "long yy_base[", "long yy_def[", "long yy_nxt[", "long yy_chk[", "int yy_meta["}},
      {"-Cfe", {"long yy_nxt[][", "int yy_ec["}},
      {"-CFe", {"long yy_verify;\n    long yy_nxt;"}},
  };
  for (const auto& [flags, declarations] : forms) {
    SCOPED_TRACE(flags);
    const Workshop workshop;
    workshop.build("%option main\n%%\n(a|b)*a(a|b){14} printf(\"<%d>\", yyleng);\n", flags);
    // The match stops at 16 because with the next b the only a would have 15 characters after it,
    // not 14. All 20 a's match as one token, and "ab" is too short.
    EXPECT_EQ(workshop.scan(word + "b " + std::string(20, 'a') + " ab").output, "<16>b <20> ab");
    for (const char* declaration : declarations)
      EXPECT_NE(workshop.read("scanner.c").find(declaration), std::string::npos) << declaration;
  }
}

// Alignment asks for long elements whatever their values, but for the classes.
TEST(SmallTables, AreLongWhenAligned) {
  // Both runs write lex.yy.c, so each result must be read before the next replaces it.
  const Workshop workshop;
  for (const auto& [flags, type] : {std::pair("-Cem", "short"), std::pair("-Cema", "long")}) {
    workshop.generate("%%\nab+\n", flags);
    const std::string text = workshop.read("lex.yy.c");
    for (const char* table : {" yy_accept[", " yy_base[", " yy_def[", " yy_nxt[", " yy_chk["})
      EXPECT_NE(text.find(type + std::string(table)), std::string::npos) << flags << table;
    EXPECT_NE(text.find("int yy_ec["), std::string::npos);
  }
}

// The lines of a generated scanner from the first that begins with `from` up to the next that begins with
// `to`, or nothing.
std::string linesBetween(const std::string& text, const std::string& from, const std::string& to) {
  // The line break ties the match to the start of a line. If `to` is missing, substr() runs to the
  // end of the text.
  const size_t start = text.find("\n" + from);
  return start == text.npos ? "" : text.substr(start, text.find("\n" + to, start + 1) - start);
}

// The matching loop notes each match that it passes, and backing up goes back to the last one noted instead
// of reading the token again. A scanner with REJECT, which keeps all states of the token, notes nothing.
TEST(BackingUp, GoesBackToTheMatchThatTheLoopNoted) {
  // With abc alone, the text "abx" makes the scanner read past "a", which the default rule
  // matches, and then back up to it.
  const struct {
    const char* rules;
    const char* flags;
    bool notes;
  } cases[] = {
      {"abc", "", true},        {"abc", "-Cf", true},       {"abc", "-CF", true},
      {"abc", "-+ -Cfe", true}, {"abc REJECT;", "", false},
  };
  const Workshop workshop;
  for (const auto& [rules, flags, notes] : cases) {
    SCOPED_TRACE(std::string(rules) + " " + flags);
    const std::string text = workshop.generate("%%\n" + std::string(rules) + "\n", "-t "s + flags).output;
    const std::string loop = linesBetween(text, "yy_match:", "yy_find_action:");
    const std::string backUp = linesBetween(text, "case 0:", "case 1:");
    // Without this, the case that expects no note would pass on an empty piece of text.
    ASSERT_NE(loop, "");
    EXPECT_EQ(loop.find("yy_last_accepting_cpos = yy_cp;") != loop.npos, notes) << loop;
    EXPECT_EQ(backUp.find("yy_cp = yy_last_accepting_cpos;") != backUp.npos, notes) << backUp;
  }
}

}  // namespace
