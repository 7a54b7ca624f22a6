/*
 * Compares the hash tables with models and with slots computed by hand. The open table is checked
 * for its growth rule, its hash function and its probe steps, the chained table and the feature
 * table against standard maps under random changes. Seeds are fixed, so a failing step comes up
 * again in each run. The string tables store only numbers and get the text through a callback,
 * which is why the tests keep their keys in static storage that the callback can reach without a
 * capture.
 */
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <string>

#include "support/chained_hash_table.h"
#include "terms/feature_table.h"
#include "terms/open_hash_table.h"
#include "tests/emulator/terms/term_store.h"

namespace {

using Tables = TermStoreTest;

TEST_F(Tables, TheOpenTableGrowsToThePrimeAfterTwiceItsSize) {
  OpenHashTable table(OpenHashTable::KeyMode::Integer, 10000);
  // The table starts at 10007 slots, and three quarters of that are 7505.25. The last key of the
  // loop finds 7505 entries and still fits, while the next addition finds 7506 and makes the table
  // grow.
  for (uint32_t key = 0; key < 7506; ++key) table.addInt(key * 8, key);
  EXPECT_EQ(table.size(), 10007u);
  // Key 8 is already present, so its value changes from 1 to 99 and the count stays, yet the table
  // grows all the same.
  table.addInt(8, 99);
  EXPECT_EQ(table.size(), 20021u);
  EXPECT_EQ(table.count(), 7506u);
  EXPECT_EQ(table.findInt(8), 99u);
  EXPECT_EQ(table.findInt(7505 * 8), 7505u);
  EXPECT_EQ(table.findInt(9), OpenHashTable::Absent);
}

TEST_F(Tables, TheStringTableMakesEachKeyOnceAndGrowsByTheSameRule) {
  // A deque leaves its elements in place when it grows at the end, so the character pointers
  // handed to the table stay valid while keys are added.
  static std::deque<std::string> keys;
  OpenHashTable table(OpenHashTable::KeyMode::String, 1,
                      [](uint32_t value) { return keys[value - 1].c_str(); });
  int made = 0;
  const auto intern = [&](const std::string& text) {
    // The function that makes a value runs only for a text not found. It returns the new length of
    // keys, so values count from 1 and the table's callback subtracts 1 again. The second round
    // therefore leaves made at 103.
    return table.findOrAddString(text.c_str(), [&] {
      ++made;
      keys.push_back(text);
      return static_cast<uint32_t>(keys.size());
    });
  };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(intern("k" + std::to_string(i)), i + 1u);
    EXPECT_EQ(intern("\xe9t\xe9"), 101u);
    EXPECT_EQ(intern("AQ"), 102u);  // These two have the same hash.
    // 'A' and 'Q' give 65 * 16 + 81, 'B' and 'A' give 66 * 16 + 65, and both are 1121. Only
    // comparing the texts themselves keeps the two keys apart.
    EXPECT_EQ(intern("BA"), 103u);
  }
  EXPECT_EQ(made, 103);
  EXPECT_EQ(table.count(), 103u);
  EXPECT_EQ(table.size(), 163u);  // 7, 17, 37, 79, 163: it grew when the 61st key came to 79 slots.
}

// A string's home slot is its hash, scattered above its last four bits, modulo the size. The hash takes each
// byte as a signed char: h = (h << 4) + c, and the four bits that reach the top are cleared and folded into
// bits 4 to 7.
uint32_t scatteredHash(std::string_view text) {
  uint32_t hash = 0;
  for (const char byte : text) {
    hash = (hash << 4) + static_cast<signed char>(byte);
    const uint32_t high = hash & 0xf0000000;
    // A first byte 0xff counts as -1 and gives 0xffffffff. Its top bits 0xf0000000, shifted down,
    // are 0xf0, which turns the hash into 0xffffff0f, and clearing the top leaves 0x0fffff0f.
    if (high != 0) hash ^= high >> 24, hash ^= high;
  }
  // The factor 16 keeps the scattered part clear of the last four bits, which are added back
  // unchanged. Texts that differ only within those bits thus get neighbouring hashes.
  return (hash >> 4) * 0x9e3779b1u * 16 + hash % 16;
}

TEST_F(Tables, AStringLivesAtTheSlotOfItsHash) {
  static const char* const Keys[] = {"",
                                     "a",
                                     "\xe9t\xe9",
                                     "abcdefghijklmnopqrstuvwxyz0123456789",
                                     "\xff\xff\xff\xff\xff\xff\xff\xff\xff",
                                     "atom3_123456"};
  for (uint32_t value = 0; value < std::size(Keys); ++value) {
    OpenHashTable table(OpenHashTable::KeyMode::String, 1009, [](uint32_t entered) { return Keys[entered]; });
    table.findOrAddString(Keys[value], [&] { return value; });
    // The table holds this one key, so nothing can have pushed it aside: a probe count of 1 at the
    // computed slot means that the table hashes just as scatteredHash does.
    EXPECT_EQ(table.probeCount(scatteredHash(Keys[value]) % table.size()), 1u) << value;
  }
}

// They share a cache line, and the next ten lie elsewhere.
TEST_F(Tables, NamesThatDifferInTheirLastDigitLiveSideBySide) {
  static std::deque<std::string> keys;
  OpenHashTable table(OpenHashTable::KeyMode::String, 100'000,
                      [](uint32_t value) { return keys[value].c_str(); });
  for (int i = 0; i < 20; ++i) {
    keys.push_back("name" + std::to_string(100 + i));
    table.findOrAddString(keys.back().c_str(), [&] { return static_cast<uint32_t>(keys.size() - 1); });
  }
  // The digits '0' to '9' have 0 to 9 in their last four bits, so "name100" to "name109" take ten
  // slots in a row from the home of the first, and "name110" starts a second run.
  for (const size_t first : {0, 10}) {
    const size_t home = scatteredHash(keys[first]) % table.size();
    for (size_t i = 0; i < 10; ++i)
      EXPECT_EQ(table.probeCount((home + i) % table.size()), 1u) << keys[first + i];
  }
  // The slots are made signed before they are subtracted, since either may be the larger.
  const auto distance = static_cast<int64_t>(scatteredHash(keys[10]) % table.size()) -
                        static_cast<int64_t>(scatteredHash(keys[0]) % table.size());
  EXPECT_GT(std::abs(distance), 1000);
}

// An integer key's home slot is the key modulo the size, up to the largest key, and a key that finds its home
// taken goes five slots on, past the end to the start.
TEST_F(Tables, AnIntegerKeyLivesAtItsRemainderOrFiveSlotsOn) {
  for (const size_t slots : {7u, 20021u, 1'000'003u}) {
    for (const uint32_t key : {0u, 6u, 123'456'789u, 0xfffffffeu, 0xffffffffu}) {
      OpenHashTable table(OpenHashTable::KeyMode::Integer, slots);
      const size_t home = key % table.size();
      table.addInt(key, 1);
      // The second key has the same remainder as the first. Large keys go down by the size,
      // because going up would pass 32 bits and change the remainder. With 7 slots, key 6 is
      // joined by 13, which finds slot 6 taken and lands at (6 + 5) % 7 = 4.
      table.addInt(key + table.size() * (key < 0x80000000u ? 1 : -1), 2);
      EXPECT_EQ(table.probeCount(home), 1u) << key << " in " << table.size();
      EXPECT_EQ(table.probeCount((home + 5) % table.size()), 2u) << key << " in " << table.size();
    }
  }
}

TEST_F(Tables, TheChainedTableAgreesWithAMultimap) {
  std::mt19937 random(1);
  ChainedHashTable table(8);
  std::multimap<uintptr_t, int> model;
  for (int step = 0; step < 5000; ++step) {
    const uintptr_t key = random() % 300;
    // Two steps in three add an entry, also under a key that is already there, so chains with
    // several entries of one key are common.
    if (random() % 3 != 0) {
      table.add(key, nullptr, step);
      model.emplace(key, step);
    } else if (auto* entry = table.find(key)) {
      // Each entry carries its step as its type, and steps are unique. The model therefore loses
      // exactly the entry the table chose, whichever of several with the same key that was.
      std::erase_if(model, [&](const auto& pair) { return pair.second == entry->type; });
      table.remove(key, entry);
    }
    size_t found = 0;
    for (auto* entry = table.find(key); entry; entry = table.nextSameKey(entry, key)) ++found;
    ASSERT_EQ(found, model.count(key));
  }
  table.removeIf([](const auto& entry) { return entry.key != 7; });
  size_t left = 0;
  size_t index = 0;
  for (auto* entry = table.first(index); entry; entry = table.next(entry, index)) ++left;
  EXPECT_EQ(left, model.count(7));
  EXPECT_EQ(table.count(), left);
  // The table has to shrink as well when removeIf leaves only the entries of key 7.
  EXPECT_LT(table.size(), 100u);
}

TEST_F(Tables, TheFeatureTableAgreesWithAMapAndStaysSmallUnderChurn) {
  std::vector<TermWord> literals;
  for (int i = 0; i < 50; ++i)
    literals.push_back(i % 2 ? qx_makeName(nullptr) : atom(std::to_string(i).c_str()));
  // Numbers below 50 stand for atoms and names in turn, those below 100 for small integers that
  // agree in their last ten bits, and the rest for integers too big to be small, such as 100 <<
  // 40.
  const auto keyOf = [&](long i) { return i < 50 ? literals[i] : integer(i < 100 ? i * 1024 : i << 40); };

  std::mt19937 random(2);
  Low<FeatureHashTable> table = FeatureHashTable::create(0);
  std::map<long, TermWord> model;
  for (int step = 0; step < 20'000; ++step) {
    const long key = random() % 150;
    // The odds change every 2000 steps: six updates in eight while the table fills, then one in
    // eight while it drains. Both growing and shrinking are thus met several times.
    if (random() % 8 < (step / 2000 % 2 ? 1u : 6u)) {
      FeatureHashTable::update(table, keyOf(key), model[key] = integer(step));
    } else {
      FeatureHashTable::remove(table, keyOf(key));
      model.erase(key);
    }
    const long other = random() % 150;
    // A lookup gives 0 for an absent feature.
    ASSERT_EQ(table->lookup(keyOf(other)), model.contains(other) ? model[other] : 0);
    ASSERT_EQ(table->count(), model.size());
  }
  // Each new key is gone before the next one comes, so the live entries never exceed 151. The
  // slots stay few only if those of removed keys are used again.
  for (int key = 1; key < 100'000; ++key) {
    FeatureHashTable::update(table, integer(-key), atoms::nil);
    FeatureHashTable::remove(table, integer(-key));
  }
  EXPECT_LE(table->slots().size(), 512u);
}

TEST_F(Tables, TheFeatureTableTurnsIntoRecordsAndKnowsItsRange) {
  Low<FeatureHashTable> table = FeatureHashTable::create(4);
  // Without any feature the record is just its label.
  EXPECT_EQ(table->toRecord(atom("f")), atom("f"));
  FeatureHashTable::update(table, integer(2), atoms::nil);
  FeatureHashTable::update(table, integer(1), atom("a"));
  EXPECT_EQ(qx_termText(table->toRecord(atoms::cons)), "[a]");
  EXPECT_FALSE(table->hasFeatureBeyond(2));
  EXPECT_TRUE(table->hasFeatureBeyond(1));
  // Features 1 and 2 lie within a range of 2. A 0 lies below its start and counts as beyond it
  // too.
  FeatureHashTable::update(table, integer(0), atom("z"));
  EXPECT_TRUE(table->hasFeatureBeyond(2));
}

}  // namespace
