// The machine, with what it takes to talk to the modules that deal in strings and descriptors.
#pragma once

#include "terms/virtual_string.h"
#include "tests/support/host/temp_directory.h"
#include "tests/support/machine/machine_test.h"

class OsTest : public MachineTest {
 protected:
  static std::string textOf(TermWord virtualString) {
    std::string text;
    EXPECT_TRUE(qx_readVirtualString(virtualString, &text, ZeroCodes::Accept).isProper())
        << show(virtualString);
    return text;
  }
  std::string textOf(std::string_view virtualString) { return textOf(term(virtualString)); }

  // Names the first output of a call that must succeed.
  void let(std::string_view name, std::string_view builtin, std::string_view inputs = "") {
    const std::string result = call(builtin, inputs);
    ASSERT_TRUE(qx_isDetermined(term("Out"))) << builtin << ": " << result;
    define(name, term("Out"));
  }

  // The outcome of a call that may have to wait for the world.
  std::string await(std::string_view builtin, std::string_view inputs) {
    std::string result = call(builtin, inputs);
    runUntil([&] { return result != "suspended" || (result = outcome()) != "suspended"; }, 60'000);
    return result;
  }

  // What one OS.read gives.
  std::string read(const std::string& fd, int limit = 100000) {
    define("Bytes", qx_makeVariable());
    EXPECT_EQ(await("OS.read", fd + " " + std::to_string(limit) + " Bytes nil _"), "ok");
    return textOf("Bytes");
  }

  // Starts a child, and names its process id Pid and its descriptors From and To.
  void startPiped(const std::string& commandAndArguments) {
    for (const char* name : {"Pid", "From", "To"}) define(name, qx_makeVariable());
    ASSERT_EQ(call("OS.pipe", commandAndArguments).find("system"), std::string::npos);
    const std::string outputs = outcome();
    bind(outputs, "Pid#(From#To)");
  }

  // "Expected Position" when the outcome is a type error.
  std::string complaint(const std::string& outcome) {
    if (!outcome.starts_with("error(kernel(type")) return outcome;
    const RecordView error(qx_deref(qx_recordField(lastException(), qx_makeSmallInt(1))));
    return std::string(qx_literalPrintName(qx_deref(error[3]))) + " " + show(error[4]);
  }

  // An exception as an outcome shows it.
  std::string osError(const std::string& fields) { return show("system(os(" + fields + "))"); }

  std::string pathOf(std::string_view name) const { return "'" + directory / name + "'"; }

  TempDirectory directory;
};
