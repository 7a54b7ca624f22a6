// The fixture of the tests that need a machine. An exception that the test has not looked at fails it.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/machine/test_machine.h"

class MachineTest : public testing::Test, protected TestMachine {
 protected:
  void TearDown() override { EXPECT_EQ(raised(), ""); }
};
