/*
 * Resolves a name to a path through lookups that stop at the first hit, then reads that file
 * whole. Every lookup ends in tryPath, so the suffix rule is the same everywhere. A miss and a
 * failed read both come back as an empty optional, and nothing is cached between calls.
 */
#include "compiler/source_files.h"

#include <fstream>

#include "os/files.h"
#include "os/processes.h"

namespace {

constexpr std::string_view SourceSuffix = ".qx";
constexpr char SearchPathSeparator = ';';
constexpr char EndOfTransmission = 0x04;

bool isFile(const std::string& path) {
  const auto status = osStat(path.c_str());
  return status && status->type != FileType::Directory;
}

// The exact name wins over the suffixed one. A directory called lib does not hide lib.qx, since
// isFile refuses directories.
std::optional<std::string> tryPath(std::string path) {
  if (isFile(path)) return path;
  path += SourceSuffix;
  if (isFile(path)) return path;
  return std::nullopt;
}

std::optional<std::string> tryIn(std::string_view directory, std::string_view name) {
  return tryPath(std::string(directory).append("/").append(name));
}

std::optional<std::string> trySearchPath(std::string_view name) {
  const char* setting = osGetEnv("QXPATH");
  std::string_view directories = setting ? setting : ".";
  for (;;) {
    const size_t end = directories.find(SearchPathSeparator);
    // With QXPATH set to a;b, the first turn tries a and leaves b. Then find gives npos, substr
    // takes the whole rest, and a miss there ends the loop.
    if (auto path = tryIn(directories.substr(0, end), name)) return path;
    if (end == directories.npos) return std::nullopt;
    directories.remove_prefix(end + 1);
  }
}

std::optional<std::string> readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  // Starting as though after a line break lets a 0x04 in the very first byte end the text.
  char previous = '\n';
  for (char c; file.get(c); previous = c) {
    if (c != EndOfTransmission) {
      text += c;
    } else if (previous == '\n' || previous == EndOfTransmission) {
      break;
    }
  }
  // Half a file might still parse, as some other program.
  if (file.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> findSourceFile(std::string_view name, std::string_view currentFile) {
  // A byte string may hold a zero, at which the system would cut the name and so find some other file.
  if (name.find('\0') != name.npos) return std::nullopt;

  const bool hasDrive = name.size() >= 2 && name[1] == ':';
  if (name.starts_with('/') || name.starts_with("./") || hasDrive) return tryPath(std::string(name));
  // Only the form ~/ is expanded. Another name with a leading ~ finds nothing and never reaches
  // the search path.
  if (name.starts_with('~')) {
    const char* home = osGetEnv("HOME");
    if (!home || !name.starts_with("~/")) return std::nullopt;
    return tryIn(home, name.substr(2));
  }
  if (const size_t slash = currentFile.rfind('/'); slash != currentFile.npos) {
    if (auto path = tryIn(currentFile.substr(0, slash), name)) return path;
  }
  return trySearchPath(name);
}

std::optional<SourceText> loadSourceFile(std::string_view name, std::string_view currentFile) {
  auto path = findSourceFile(name, currentFile);
  auto text = path ? readText(*path) : std::nullopt;
  if (!text) return std::nullopt;
  return SourceText{std::move(*text), std::move(*path)};
}
