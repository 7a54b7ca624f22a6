// A fresh directory that is removed, with all that it holds, at the end of a test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Both make the folders that `name` needs, and give the file's path.
  std::string write(std::string_view name, std::string_view content) const;
  std::string writeScript(std::string_view name, std::string_view shellCommands) const;

  std::string read(std::string_view name) const { return readFile(*this / name); }

  // The names of the entries, sorted.
  std::vector<std::string> list() const;

 private:
  std::string path_;
};
