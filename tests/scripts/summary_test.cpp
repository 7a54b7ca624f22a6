// The closing lines of a test run, counted from logs written here.

#include <gmock/gmock.h>

#include <filesystem>

#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"

namespace {

// Bash takes the word after the command text as $0, so the script's path reaches `source` without
// being pasted into that text. `call` is pasted, so callers put their paths in single quotes.
ProgramResult summarize(const std::string& call) {
  return runProgram(
      {"bash", "-c", "set -euo pipefail; source \"$0\"; " + call, QX_SOURCE_DIR "/scripts/summary.sh"});
}

// How GoogleTest tells of a case that it skipped, with a reason and without one.
const std::string SkippedCases =
    "[ RUN      ] Net.Peers\n/src/network.cpp:28: Skipped\nno network namespaces: refused\n"
    "[  SKIPPED ] Net.Peers (3 ms)\n"
    "[ RUN      ] Net.Sites\n/src/network.cpp:28: Skipped\nno network namespaces: refused\n"
    "[  SKIPPED ] Net.Sites (3 ms)\n"
    "[ RUN      ] Net.Quiet\n/src/network.cpp:40: Skipped\n\n[  SKIPPED ] Net.Quiet (0 ms)\n";
// Net.Peers and Net.Sites give the same reason and share one line with count 2. Net.Quiet has an
// empty line where its reason would stand.
const std::string Reasons = "  2 no network namespaces: refused\n  1 (no reason given)\n";

TEST(Summary, CasesThatCTestSkippedAreNotCountedAsPassed) {
  const TempDirectory folder;
  // CTest's own line claims 100% although three cases did not run, so the expected count is 9 - 0
  // - 3 = 6 passed.
  folder.write(
      "output",
      "100% tests passed, 0 tests failed out of 9\n\nTotal Test time (real) =   0.41 sec\n\n"
      "The following tests did not run:\n\t 4 - net.Net.Peers (Skipped)\n\t 5 - net.Net.Sites (Skipped)\n"
      "\t 6 - net.Net.Quiet (Skipped)\n");
  folder.write("log", SkippedCases);
  const ProgramResult result =
      summarize("report_cases Cases '" + folder / "output" + "' '" + folder / "log" + "'");
  EXPECT_EQ(result.output, "Cases; skipped, and why:\n" + Reasons + "cases: 6 passed, 0 failed, 3 skipped\n");

  // The log still tells of three skipped cases, but this output lists none. The expected numbers
  // are therefore 9 - 1 = 8 passed and 0 skipped, without reasons.
  folder.write("output", "89% tests passed, 1 tests failed out of 9\n");
  EXPECT_EQ(summarize("report_cases Cases '" + folder / "output" + "' '" + folder / "log" + "'").output,
            "Cases:\ncases: 8 passed, 1 failed, 0 skipped\n");
}

// A program that ends badly without naming a case counts as one failed case.
TEST(Summary, ProgramsRunWholeCountTheirCases) {
  const TempDirectory folder;
  // Across the three logs 3 + 4 + 1 = 8 cases passed.
  folder.write("a_tests.log", SkippedCases + "[  PASSED  ] 3 tests.\n[  SKIPPED ] 3 tests, listed below:\n");
  folder.write("b_tests.log", "[  PASSED  ] 4 tests.\n[  FAILED  ] 1 test, listed below:\n");
  // The log of b_tests already names a failed case, so its bad end must not add a second one.
  folder.write("b_tests.failed", "b_tests ended with status 1\n");
  folder.write("c_tests.log", "[  PASSED  ] 1 test.\n");
  const ProgramResult mixed = summarize("report_programs Whole '" + folder.path() + "'");
  EXPECT_THAT(mixed.output, testing::EndsWith("Whole; skipped, and why:\n" + Reasons +
                                              "whole: 8 passed, 1 failed, 3 skipped\n"));
  EXPECT_EQ(mixed.status, 1);

  // The log of c_tests names no failed case, so this file adds one: 1 + 1 = 2 failed.
  folder.write("c_tests.failed", "c_tests ended with status 134\n");
  EXPECT_THAT(summarize("report_programs Whole '" + folder.path() + "'").output,
              testing::EndsWith("whole: 8 passed, 2 failed, 3 skipped\n"));
  // Only c_tests.log remains, with its single passed case.
  for (const char* name : {"a_tests.log", "b_tests.log", "b_tests.failed", "c_tests.failed"})
    std::filesystem::remove(folder / name);
  const ProgramResult clean = summarize("report_programs Whole '" + folder.path() + "'");
  EXPECT_EQ(clean.output, "Whole:\nwhole: 1 passed, 0 failed, 0 skipped\n");
  EXPECT_EQ(clean.status, 0);
}

}  // namespace
