// What a parse has to say besides its tree: the files that it read and the faults that it met.
// The log also owns the names of the files, so a position stays valid for as long as the log does.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct SourcePosition {
  std::string_view file;  // Empty for text that comes from no file.
  int line = 1;
  int column = 0;  // In bytes, from 0.
};

// The kind of a message in the log, which its report names.
struct LogKind {
  std::string_view name;
  bool isWarning = false;
};

inline constexpr LogKind LexicalError{"lexical error"};
inline constexpr LogKind DirectiveError{"directive error"};
inline constexpr LogKind MacroDirectiveError{"macro directive error"};
inline constexpr LogKind MacroDirectiveLimitation{"macro directive limitation"};
inline constexpr LogKind ParseError{"parse error"};
inline constexpr LogKind DeprecationWarning{"deprecation warning", true};
inline constexpr LogKind DeprecationError{"deprecation error"};

class ParseLog {
 public:
  struct Message {
    LogKind kind;
    std::string text;
    SourcePosition position;
  };
  struct Insertion {
    std::string_view path;
    std::optional<SourcePosition> position;  // The outermost file is inserted nowhere.
  };
  using Entry = std::variant<Message, Insertion>;

  void add(Entry entry) { entries_.push_back(std::move(entry)); }

  // Oldest first.
  const std::vector<Entry>& entries() const { return entries_; }

  // A lasting copy of a file's name. Equal names share one copy.
  std::string_view keepFileName(std::string name) { return *fileNames_.insert(std::move(name)).first; }

 private:
  std::vector<Entry> entries_;
  std::set<std::string> fileNames_;
};
