// What brute force cannot see: how far each propagator narrows, what it turns into, and how calls are
// refused.
#include "tests/support/constraints/story.h"
#include "tests/support/machine/machine_test.h"

namespace {

// Each story declares domains, makes a call and gives the expected text: the variables in the
// order of their declaration, then in braces the propagators that remain. No braces means that
// nothing remains to be watched. An optional last string tells the store something more, as "X 5"
// does. A change in how a propagator simplifies itself shows here even when its solutions stay the
// same.
class LinearPropagation : public MachineTest {
 protected:
  static void check(std::initializer_list<Story> stories) { checkStories(stories); }
  std::string refusal(const std::string& builtin, std::string_view arguments) {
    // The qualification is needed, since the member of the same name hides the free function,
    // which takes the fixture as well.
    return ::refusal(*this, builtin, arguments);
  }
};

// Sums are expected in a normal form. Equal variables are merged, so X + X + Y = 6 becomes 2·X + Y
// = 6 and cuts X to 0#3. '>:' turns into '=<:' with the signs changed: X + Y > Z becomes -X - Y +
// Z =< -1, which limits Z to 3. A D that is a variable moves to the left with coefficient -1.
TEST_F(LinearPropagation, BoundsSums) {
  // 2·X - 2·Y = 0 leaves no propagator, yet X 5 also makes Y 5, as the two are now one variable.
  // 2·X \\=: 3 cuts nothing because 3 is odd. X + 2 > Y is Y <= X + 1, hence the offset 1, and X +
  // Y =< 5 disappears because the sum is at most 4.
  check({
      {"X [0 2 4 9] Y 0#10 Z 0#5", "sum [X Y] '=:' Z",
       "[_{0 2 4} _{0#5} _{0#5}] {fdp_sumC [1 1 -1] [_{0 2 4} _{0#5} _{0#5}] '=:' 0}"},
      {"X 0#9 Y 0#9", "sum [X X Y] '=:' 6", "[_{0#3} _{0#6}] {fdp_sumC [2 1] [_{0#3} _{0#6}] '=:' 6}"},
      {"X 0#9 Y 0#9", "sum [X Y] '=:' 0", "[0 0]"},
      {"X [1 3 5] Y 2#9", "sumC [2 ~2] [X Y] '=:' 0", "[5 5]", "X 5"},
      {"X [1 3 5] Y 2#9", "sumC [2 ~2] [X Y] '=:' 0", "[_{3 5} _{3 5}]"},
      {"X 0#9", "sum [X] '\\\\=:' 3", "[_{0#2 4#9}]"},
      {"X 0#9", "sumC [2] [X] '\\\\=:' 3", "[_{0#9}]"},
      {"X 0#9 Y 0#9", "sum [X 2] '\\\\=:' Y", "[_{0#9} _{0#9}] {fdp_notEqOff _{0#9} _{0#9} -2}"},
      {"X 0#9 Y 0#9", "sum [X 2] '>:' Y", "[_{0#9} _{0#9}] {fdp_lessEqOff _{0#9} _{0#9} 1}"},
      {"X 0#2 Y 0#2 Z 0#9", "sum [X Y] '>:' Z",
       "[_{0#2} _{0#2} _{0#3}] {fdp_sumC [-1 -1 1] [_{0#2} _{0#2} _{0#3}] '=<:' -1}"},
      {"X 0#2 Y 0#2", "sum [X Y] '=<:' 5", "[_{0#2} _{0#2}]"},
      {"X 0#9 Y 0#9 Z 0#9", "sum [X Y] '=<:' Z",
       "[0 _{0#9} _{0#9}] {fdp_sumC [1 1 -1] [0 _{0#9} _{0#9}] '=<:' 0}", "X 0"},
  });
}

// A constant is printed as a product of its own, so 12 becomes [12] with coefficient -1. X·Y >= 70
// with both at most 9 needs at least 70/9, rounded up to 8. Once X is 2, 2·X·Y =< Z is linear: it
// goes on as a sum with coefficient 4, and Y is at most 9/4, rounded down to 2.
TEST_F(LinearPropagation, Products) {
  check({
      {"X 1#20 Y 1#20", "sumCN [1] [[X Y]] '=:' 12",
       "[_{1#12} _{1#12}] {fdp_sumCN [1 -1] [[_{1#12} _{1#12}] [12]] '=:' 0}"},
      {"X 1#20 Y 1#20", "sumCN [1] [[X Y]] '=:' 12", "[3 4]", "X 3"},
      {"X 0#9 Y 0#9", "sumCN [1] [[X Y]] '>=:' 70",
       "[_{8 9} _{8 9}] {fdp_sumCN [-1 1] [[_{8 9} _{8 9}] [70]] '=<:' 0}"},
      {"X 0#3 Y 0#3", "sumCN [1] [[X Y]] '=<:' 9", "[_{0#3} _{0#3}]"},
      {"X 0#9 Y 0#9 Z 0#9", "sumCN [2] [[X Y]] '=<:' Z",
       "[2 _{0#2} _{0#9}] {fdp_sumC [4 -1] [_{0#2} _{0#9}] '=<:' 0}", "X 2"},
      {"X 0#9", "sumCN [3] [[2 X]] '\\\\=:' 12", "[_{0 1 3#9}]"},
      {"X 0#9 Y 0#9", "sumCN [1] [[X Y]] '\\\\=:' 12", "[3 _{0#3 5#9}]", "X 3"},
      {"X 2#100000000", "sumCN [1] [[X X X X X X]] '=<:' 64", "[2]"},
  });
}

// Z loses the odd values that 0 and 2 cannot add up to, which bounds would keep. 2·X + 3·Y = 7 has
// the single solution 2 and 1, found although both domains start at full size. A disequality
// waits: 3 stays in X, but it vanishes when no sum can reach it, as with the sums 4, 5, 9 and 10.
TEST_F(LinearPropagation, DomainSums) {
  check({
      {"X [0 2] Y [0 2] Z 0#4", "dsum [X Y] '=:' Z",
       "[_{0 2} _{0 2} _{0 2 4}] {fdp_dsum [1 1 -1] [_{0 2} _{0 2} _{0 2 4}] '=:' 0}"},
      {"X 0#134217726 Y 0#134217726", "dsumC [2 3] [X Y] '=:' 7", "[2 1]"},
      {"X 0#1 Y 0#1", "dsum [X Y] '=<:' 3", "[_{0#1} _{0#1}]"},
      {"X 0#5", "dsumC [1] [X] '\\\\=:' 3", "[_{0#5}] {fdp_dsumC [1] [_{0#5}] '\\\\=:' 3}"},
      {"X [0 5] Y 4#5", "dsum [X Y] '\\\\=:' 3", "[_{0 5} _{4 5}]"},
  });
}

// |7 - Y| = 3 leaves the two separate values 4 and 10. Strict relations are printed as '=<:' and
// '>=:' with the same number, while the domains show the strict bound: |5 - Y| <: 2 leaves 4#6,
// not 3#7. The constant term is not printed with the coefficients.
TEST_F(LinearPropagation, AbsoluteSums) {
  check({
      {"Y 0#10", "sumAC [1 ~1] [7 Y] '=:' 3", "[_{4 10}] {fdp_sumAC [-1] [_{4 10}] '=:' 3}"},
      {"Y 0#10", "sumAC [1 ~1] [5 Y] '=<:' 2", "[_{3#7}] {fdp_sumAC [-1] [_{3#7}] '=<:' 2}"},
      {"Y 0#10", "sumAC [1 ~1] [5 Y] '<:' 2", "[_{4#6}] {fdp_sumAC [-1] [_{4#6}] '=<:' 2}"},
      {"Y 0#10", "sumAC [1 ~1] [5 Y] '>:' 3", "[_{0 1 9 10}] {fdp_sumAC [-1] [_{0 1 9 10}] '>=:' 3}"},
      {"Y 0#10", "sumAC [1 ~1] [5 Y] '\\\\=:' 3",
       "[_{0 1 3#7 9 10}] {fdp_sumAC [-1] [_{0 1 3#7 9 10}] '\\\\=:' 3}"},
      {"D 0#9", "sumAC [~2] [2] '\\\\=:' D", "[_{0#3 5#9}] {fdp_sumAC nil nil '\\\\=:' _{0#3 5#9}}"},
      {"D 0#9", "sumAC [1] [D] '=:' D", "[_{0#9}] {fdp_sumAC [1] [_{0#9}] '=:' _{0#9}}"},
  });
}

// Narrowing goes both ways. X + Y is at most 6, so '=<:' 10 sets B to 1; from 6 + 6 = 12 on it
// sets B to 0. With B 0 the opposite is posted: X + 2·Y >= 13 gives X >= 13 - 10 = 3 and Y >= (13
// - 5)/2 = 4. In the card story Z 5 counts as one, so with both bounds 1 the other two must be 0.
TEST_F(LinearPropagation, ReifiedConstraints) {
  check({
      {"X 0#3 Y 0#3 B 0#1", "sumR [X Y] '=<:' 10 B", "[_{0#3} _{0#3} 1]"},
      {"X 6#9 Y 6#9 B 0#1", "sumR [X Y] '=<:' 10 B", "[_{6#9} _{6#9} 0]"},
      {"X 0#5 B 0#1", "sumR [X] '=:' 3 B", "[_{0#5} _{0#1}] {fdp_sumCR [1] [_{0#5}] '=:' 3 _{0#1}}"},
      {"X 0#5 B 0#1", "sumR [X] '\\\\=:' 3 B", "[_{0#2 4 5} 1]", "X compl(3)"},
      {"X 0#5 Y 0#5 B 0#1", "sumCR [1 2] [X Y] '=<:' 12 B",
       "[_{3#5} _{4 5} 0] {fdp_sumC [-1 -2] [_{3#5} _{4 5}] '=<:' -13}", "B 0"},
      {"X 0#9 Y 0#9 B 0#1", "sumCNR [1] [[X Y]] '=:' 6 B", "[2 3 1]", "X 2 B 1"},
      {"X 0#9 B 0#1", "intR [1#5 7] X B", "[_{0#9} _{0#1}] {fdp_intR _{0#9} '{1#5 7}' _{0#1}}"},
      {"X 0#9 B 0#1", "intR 1#5 X B", "[_{0 6#9} 0]", "B 0"},
      {"X 0#1 Y 0#1 Z 0#5", "card [X Y Z] 1 1 1", "[0 0 5]", "Z 5"},
      {"X 0#1 L 0#5 U 0#5", "card [X 1] L U 1",
       "[_{0#1} _{0#2} _{1#5}] {fdp_card [_{0#1} 1] _{0#2} _{1#5} 1}"},
  });
}

TEST_F(LinearPropagation, LargeConstantsPrintInFull) {
  // Warnings about large sums go to standard output; they are caught and dropped here, as the test
  // is about the printed constants. 10^16·X + 10^16·Y =< 10^24 cuts neither domain, because
  // 10^24/10^16 is just their maximum 10^8.
  testing::internal::CaptureStdout();
  check({{"X 0#100000000 Y 0#100000000",
          "sumCN [1 1 ~1] [[100000000 100000000 X] [100000000 100000000 Y] [100000000 100000000 100000000]] "
          "'=<:' 0",
          "[_{0#100000000} _{0#100000000}] {fdp_sumC [10000000000000000 10000000000000000] "
          "[_{0#100000000} _{0#100000000}] '=<:' 1000000000000000000000000}"}});
  testing::internal::GetCapturedStdout();
}

TEST_F(LinearPropagation, WarnsOfSumsAbove2ToThe52) {
  // The bound is 2^26, so 67108864·X reaches exactly 2^52. None of the calls below narrows X, so
  // each of them meets the same maximum.
  call("FDB.tellConstraint", "0#67108864 X");
  const auto output = [&](const char* builtin, const char* arguments) {
    testing::internal::CaptureStdout();
    call(builtin, arguments);
    return testing::internal::GetCapturedStdout();
  };
  const std::string warning =
      "System warning (finite domain module): \n\tThe produced result might be incorrect due to\n"
      "\tlimited precision of internal computation.";
  // Exactly 2^52 gives no warning, and the 1 on the other side of the next sum takes it over the
  // limit. The absolute sum stays silent with the same numbers, and 2·X·X reaches 2^53.
  EXPECT_EQ(output("FDP.sumC", "[67108864] [X] '>=:' 0"), "");
  EXPECT_EQ(output("FDP.sumC", "[~67108864] [X] '=<:' 1"), warning);
  EXPECT_EQ(output("FDP.sumAC", "[67108864] [X] '\\\\=:' 1"), "");
  EXPECT_EQ(output("FDP.sumCN", "[2] [[X X]] '>=:' 0"), warning);
}

TEST_F(LinearPropagation, RefusesFaultyCalls) {
  const std::string fd = "finite domain integer in {0,...,134 217 726}";
  // Size mismatches are reported at argument 2 whichever builtin is called, and also while the
  // elements are still free.
  const std::string mismatch = "'vector of " + fd + "' 2:Vectors must have same size.";
  const std::string unknown = ":Expected one of the following: =: , \\=: , =<: , <: , >=: or >:.";
  EXPECT_EQ(refusal("sumC", "[1 2 3] [X Y] '=:' D"), mismatch);
  EXPECT_EQ(refusal("dsumC", "[1] t(1 2) '=:' 1"), mismatch);
  // Calls with several faults fix the order of the checks. The sizes come before the relation; a D
  // or control of the wrong type also comes before it, as in the calls with "a" and "~1". The
  // relation in turn comes before a wrong element, as [a] shows.
  EXPECT_EQ(refusal("sumAC", "[1 2] [1 2 3] foo 1"), mismatch);
  EXPECT_EQ(refusal("sumCR", "[1] [1 2] '=:' 1 B"), mismatch);
  EXPECT_EQ(refusal("sumCCD", "[1 2] [1] '=:' 1 1"), mismatch);
  EXPECT_EQ(refusal("sumCD", "[1] foo 1 1"), "literal 2" + unknown);
  EXPECT_EQ(refusal("sumCD", "[1] foo 1 a"), "'" + fd + "' 4:");
  EXPECT_EQ(refusal("sum", "[1] '=' 1"), "literal 2" + unknown);
  EXPECT_EQ(refusal("sumCNR", "[1] [[1]] true 1 1"), "literal 3" + unknown);
  EXPECT_EQ(refusal("sumAC", "[1] [a] foo 1"), "literal 3" + unknown);
  EXPECT_EQ(refusal("sum", "[1] foo ~1"), "'" + fd + "' 3:");
  EXPECT_EQ(refusal("sumCN", "[1] [1] '=:' 1"), "'vector of vector of " + fd + "' 2:");
  EXPECT_EQ(refusal("sumR", "[1] '=:' 1 2"), "'boolean finite domain integer in {0,1}' 4:");
  EXPECT_EQ(refusal("intR", "foo 1 1"), "'description of a finite domain integer' 1:");
}

TEST_F(LinearPropagation, WaitsForItsArgumentsButDeclaresTheBoolean) {
  // The coefficients, the tail of the vector, the relation and D are all unknown, so the call is
  // accepted and waits.
  EXPECT_EQ(call("FDP.sumCR", "[A 1] X|Xs R D B"), "ok");
  // Makes the sum 2·X + 1 < 6. B still has no domain, since X has none yet; it becomes 0#1 once X
  // is given one.
  bind("A#R#Xs#D", "2#'<:'#[1]#6");
  EXPECT_EQ(show("B"), "_");
  call("FDB.tellConstraint", "0#9 X");
  EXPECT_EQ(show("B"), "_{0#1}");
  // 2·X < 5 leaves X at most 2.
  bind("B", "1");
  EXPECT_EQ(show("X"), "_{0#2}");
  // Here the free variable is the one that gets its domain from the call, as the truth value is
  // already known.
  call("FDP.intR", "3#4 Y 1");
  EXPECT_EQ(show("Y"), "_{3 4}");
}

}  // namespace
