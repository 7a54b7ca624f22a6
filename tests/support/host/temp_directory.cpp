/*
 * Gives a test a directory of its own, with helpers to fill and list it, that is removed with its
 * object.
 */
#include "tests/support/host/temp_directory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gtest/gtest.h"

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error.
std::string readFile(const std::string& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

// mkdtemp replaces the X's in place, so path_ holds the real name afterwards. Symbolic links are
// resolved first, so the path matches what a program inside reports as its working directory.
TempDirectory::TempDirectory() : path_(fs::canonical(testing::TempDir()) / "qx-test-XXXXXX") {
  if (!mkdtemp(path_.data())) throw std::runtime_error("cannot make " + path_);
}

TempDirectory::~TempDirectory() {
  // The overload with an error code does not throw, as a destructor must not.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDirectory::write(std::string_view name, std::string_view content) const {
  std::string file = *this / name;
  fs::create_directories(fs::path(file).parent_path());
  // Flushing inside the condition brings out errors that buffering would hide until the file
  // closes.
  if (!(std::ofstream(file, std::ios::binary) << content << std::flush)) {
    throw std::runtime_error("cannot write " + file);
  }
  return file;
}

std::string TempDirectory::writeScript(std::string_view name, std::string_view shellCommands) const {
  std::string file = write(name, "#!/bin/sh\n" + std::string(shellCommands) + "\n");
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

std::vector<std::string> TempDirectory::list() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}
