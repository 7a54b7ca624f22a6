// A directory in which a test runs qxflex, and compiles and runs what it generates.
#pragma once

#include <string>

#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"

class Workshop : public TempDirectory {
 public:
  // Arguments and flags are words separated by blanks.
  ProgramResult qxflex(const std::string& arguments, std::string_view input = {}) const;

  // Runs qxflex on the rules, as the file r.l.
  ProgramResult generate(const std::string& rules, const std::string& flags = "") const;

  // Generates and compiles, with the sanitizers and with warnings as errors, and throws on any failure.
  // Returns what qxflex said. The scanner is C++ when the flags have -+ or the compiler's have -xc++.
  std::string build(const std::string& rules, const std::string& flags = "",
                    const std::string& compilerFlags = "") const;

  // The input is a file, so that reads are as long as the scanner asks.
  ProgramResult scan(std::string_view input) const;
};
