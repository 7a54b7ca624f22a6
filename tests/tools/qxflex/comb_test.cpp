// Where rows go in the shared next/check arrays.

#include <gtest/gtest.h>

#include <vector>

#include "qxflex/comb.h"

namespace {

using qxflex::Comb;

std::vector<Comb::Entry> everyOtherColumn(int width) {
  std::vector<Comb::Entry> entries;
  for (int column = 0; column < width; column += 2) entries.push_back({column, 1});
  return entries;
}

TEST(Comb, SmallRowsFillTheFirstGapAndTemplatesGoAfterTheEnd) {
  constexpr int Width = 256;
  Comb comb(Width);
  const Comb::Entry single{0, 1};
  const int first = comb.place(1, {&single, 1});

  // Full rows go after the end, so that the gaps between their entries stay open, far behind the end.
  const std::vector<Comb::Entry> full = everyOtherColumn(Width);
  for (int owner = 2; owner < 20; ++owner) comb.place(owner, full);
  ASSERT_GT(comb.slots().size(), 4000u);

  const Comb::Entry pair[] = {{0, 1}, {2, 1}};
  EXPECT_EQ(comb.place(20, pair), first + 2);
  const int end = static_cast<int>(comb.slots().size());
  EXPECT_GE(comb.place(21, pair, Comb::Search::End), end);
}

}  // namespace
