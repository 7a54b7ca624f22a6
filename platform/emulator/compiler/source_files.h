// Finding and reading source files, for the parser's builtins and for the \insert and \line directives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SourceText {
  std::string text;
  std::string path;  // Empty for text that comes from no file.
};

// The path of the source file that `name` stands for, with or without the suffix ".qx". A name that
// begins with "/", "./", "~/" or a drive says where it is; any other is looked for beside
// `currentFile` and then in the directories of QXPATH.
std::optional<std::string> findSourceFile(std::string_view name, std::string_view currentFile = {});

// Finds a file and reads it; nothing when either fails. The byte 0x04 works as at a
// terminal: it is dropped, and it ends the text when it begins a line or follows another 0x04.
std::optional<SourceText> loadSourceFile(std::string_view name, std::string_view currentFile = {});
