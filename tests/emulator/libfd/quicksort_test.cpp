#include "libfd/quicksort.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sorts letters without regard to their case, which then shows what became of the ties.
std::string sorted(std::string letters) {
  quicksort(letters, [](char a, char b) { return std::tolower(a) < std::tolower(b); });
  return letters;
}

TEST(Quicksort, LeavesTiesInItsOwnOrder) {
  EXPECT_EQ(sorted(""), "");
  EXPECT_EQ(sorted("a"), "a");
  EXPECT_EQ(sorted("aA"), "Aa");
  EXPECT_EQ(sorted("cAbaBdCeDb"), "aAbBbcCdDe");
}

}  // namespace
