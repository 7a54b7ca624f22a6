/*
 * Moves a test into a network namespace by running the test program again under unshare. An
 * environment variable tells the two runs apart: the outer one starts the inner and judges its
 * output, and the inner one sets up the host name and loopback and goes on with the test.
 */
#include "tests/support/host/private_network.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/process.h"
#include "gtest/gtest.h"
#include "tests/support/host/child_process.h"

namespace {

constexpr char InnerRunVariable[] = "QX_TEST_IN_PRIVATE_NETWORK";
// Covers the whole inner test, whose own waits may each take up to TestPatience.
constexpr std::chrono::seconds InnerRunPatience{280};

void setUpNetwork() {
  constexpr std::string_view HostName = "localhost";
  ASSERT_EQ(sethostname(HostName.data(), HostName.size()), 0);
  const ProgramResult result = runProgram({"ip", "link", "set", "lo", "up"});
  ASSERT_EQ(result.status, 0) << result.errors;
}

void runAgainInside() {
  // A trial with a trivial command separates a host without namespaces from a test that fails
  // inside one.
  if (const ProgramResult probe = runProgram({"unshare", "-run", "true"}); probe.status != 0) {
    if (std::getenv("CI")) FAIL() << "no network namespaces: " << probe.errors;
    GTEST_SKIP() << "no network namespaces: " << probe.errors;
  }
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
  // GTEST_OUTPUT is removed so that the inner run does not write over the report of the outer one.
  const ProgramResult result =
      runProgram({"unshare", "-run", ownExecutablePath(), filter}, {},
                 {.environment = {std::string(InnerRunVariable) + "=1", "GTEST_OUTPUT"},
                  .mergeErrors = true,
                  .patience = InnerRunPatience});
  EXPECT_EQ(result.status, 0) << result.output;
  // A filter that matches nothing also exits with 0, so the count must show that the test ran.
  EXPECT_NE(result.output.find("1 test from 1 test suite ran"), std::string::npos) << result.output;
}

}  // namespace

bool enterPrivateNetwork() {
  if (!std::getenv(InnerRunVariable)) {
    runAgainInside();
    return false;
  }
  setUpNetwork();
  // A failed ASSERT only leaves setUpNetwork, so it is checked here to keep the test body from
  // running.
  return !testing::Test::HasFatalFailure();
}
