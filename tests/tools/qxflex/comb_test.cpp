// Where rows go in the shared next/check arrays, and which defaults they take.

#include <gtest/gtest.h>

#include <vector>

#include "qxflex/comb.h"
#include "qxflex/compressed_tables.h"

namespace {

using qxflex::Comb;
using qxflex::Row;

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

TEST(Comb, SparseRowsSearchFromTheFirstFreeSlot) {
  constexpr int Width = 10;
  const std::vector<Comb::Entry> everyColumn = [] {
    std::vector<Comb::Entry> entries;
    for (int column = 0; column < Width; ++column) entries.push_back({column, 1});
    return entries;
  }();
  const std::vector<Comb::Entry> dense{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
  Comb comb(Width);

  EXPECT_EQ(comb.place(1, dense), 0);  // At the end, which is slot 0.
  const Comb::Entry one{1, 1};
  EXPECT_EQ(comb.place(2, {&one, 1}), 6);  // Slot 7, the first free one that column 1 can reach.

  for (int owner = 3; owner < 13; ++owner) comb.place(owner, everyColumn);  // Slots 8 to 107.
  const Comb::Entry last{9, 1}, first{0, 1}, middle{5, 1};
  EXPECT_EQ(comb.place(13, {&last, 1}), 99);  // Slot 108: 9 to 107 are taken.
  EXPECT_EQ(comb.place(14, {&first, 1}), 0);  // Slot 0 is still free.
  EXPECT_EQ(comb.place(15, {&middle, 1}), 104);
  EXPECT_EQ(comb.slots().size(), 110u);
}

TEST(CompressedTables, ANewPrototypeTakesThePlaceOfTheLeastRecentlyUsed) {
  // Without equivalence classes there are 256 columns, and room for 2000 / 256 = 7 prototypes.
  qxflex::Options options;
  options.equivalenceClasses = false;
  options.characterSetSize = 256;
  const qxflex::Alphabet alphabet(qxflex::Nfa(), options);

  // Rows 1 to 7 differ from each other in 91 of their 100 transitions, so each becomes a prototype.
  const auto distinct = [](int k) {
    Row row(257);
    for (int column = 1; column <= 100; ++column) row[column] = (column * k + k) % 11 + 1;
    return row;
  };
  qxflex::Dfa dfa;
  const auto add = [&](Row row) { dfa.states.emplace_back().next = std::move(row); };
  for (int k = 1; k <= 7; ++k) add(distinct(k));
  // Row 8 differs from row 1 in 30 transitions: it takes 1, the least recently used, as its default and
  // becomes a prototype itself, in 1's place.
  Row changed = distinct(1);
  for (int column = 1; column <= 30; ++column) changed[column] = changed[column] % 11 + 1;
  add(changed);
  add(distinct(1));
  add(Row(257));
  dfa.endOfBuffer = dfa.size();

  const qxflex::CompressedTables tables = compressTables(dfa, alphabet, options);
  EXPECT_EQ(tables.def[8], 1);
  EXPECT_EQ(tables.def[9], 8);  // Row 1 again, but 1 is no longer a prototype.
  EXPECT_EQ(tables.prototypeCount, 9);
}

}  // namespace
