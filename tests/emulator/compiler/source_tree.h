// A directory for source files that is the working directory for as long as it lives, with neither
// QXPATH nor HOME set.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "tests/support/host/temp_directory.h"

class SourceTree : public TempDirectory {
 public:
  SourceTree() {
    std::filesystem::current_path(path());
    unsetenv("QXPATH");
    unsetenv("HOME");
  }
  ~SourceTree() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_ = std::filesystem::current_path();
};
