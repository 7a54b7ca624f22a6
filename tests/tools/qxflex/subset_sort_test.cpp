/*
 * Checks which rule wins under the SUBSET-SORT option when several match the same text. Most tests
 * build a scanner whose actions print a mark for their rule, compare what qxflex said, then run it
 * on a short input; the last one only generates and reads the trace.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "tests/tools/qxflex/workshop.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;

const std::string Header = "%option main SUBSET-SORT\n%%\n";

TEST(SubsetSort, MakesTheOrderOfRulesIrrelevant) {
  for (const std::string ending : {"", " REJECT;"}) {
    // These stand in ascending order, which next_permutation() needs to go through all six orders
    // before it stops.
    std::vector<std::string> rules = {"[a-z]+ putchar('w');\n", "i[a-z] putchar('i');" + ending + "\n",
                                      "if putchar('k');" + ending + "\n"};
    do {
      const Workshop workshop;
      EXPECT_EQ(workshop.build(Header + rules[0] + rules[1] + rules[2]), "X:0\n");
      EXPECT_EQ(workshop.scan("if in iffy").output, ending.empty() ? "k i w" : "kiw iw w");
    } while (std::ranges::next_permutation(rules).found);
  }
}

TEST(SubsetSort, SettlesTheHardCases) {
  // In the last case both rules span "ab12", and head wins as the more specific; "12" and "cd" are
  // then left to any.
  const struct {
    std::string rules, said, input, output;
  } cases[] = {
      // Neither is more specific, and the first keeps the state.
      {"ab? putchar('1');\na?b putchar('2');\n",
       "W:r.l:4: rule is in conflict with another rule\nW:r.l:3: this is the conflicting rule\n", "ab b",
       "1 2"},
      {"a|b putchar('1');\nb putchar('2');\na|b putchar('3');\n", "W:r.l:5: rule cannot be matched\n", "ab",
       "12"},
      // The default rule accepts in fewer states than these, and must lose all the same.
      {"(.|\\n)+ putchar('1');\n", "", "a", "1"},
      {"(.|\\n)+ putchar('1'); REJECT;\n", "", "a", "1a"},
      // Variable trailing context puts marked entries among those that are sorted.
      {"[a-z0-9]+ printf(\"any(%s)\", yytext);\n[a-z]+/[0-9]+ printf(\"head(%s)\", yytext);\n", "", "ab12 cd",
       "head(ab)any(12) any(cd)"},
  };
  for (const auto& [rules, said, input, output] : cases) {
    SCOPED_TRACE(rules);
    const Workshop workshop;
    EXPECT_EQ(workshop.build(Header + rules), said + "X:0\n");
    EXPECT_EQ(workshop.scan(input).output, output);
  }
}

TEST(SubsetSort, ShowsItsWorkInTheTrace) {
  const std::string trace = Workshop().generate(Header + "[a-z]+\nif REJECT;\n", "-T").errors;
  // State numbers are left open, but not how many there are: four for the first rule and one for
  // the second.
  EXPECT_THAT(trace, testing::ContainsRegex("\nSets of accepting states for subset sort:\n"
                                            "\trule # 1:\t([0-9]+ ){4}\n\trule # 2:\t[0-9]+ \n"
                                            "\nSorted the rules into the following order:\n\t2 1 3 \n"));
  EXPECT_THAT(trace, AllOf(HasSubstr("accepts: [2], [1]\n"), HasSubstr("state # 1 accepts: \n")));
}

}  // namespace
