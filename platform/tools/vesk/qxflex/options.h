// The switches of a run. The command line sets them first, %option lines next, and settleOptions
// then checks them against each other and decides those that are still open.
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qxflex/diagnostics.h"

namespace qxflex {

inline constexpr const char* Version = "2.5.3";
inline constexpr const char* BackupFileName = "lex.backup";
inline constexpr const char* DefaultPrefix = "yy";

inline constexpr int SevenBitSize = 128;
inline constexpr int EightBitSize = 256;

struct Options {
  std::string programName = "qxflex";
  std::vector<std::string> inputFiles;
  std::string outputFile;
  std::string skeletonFile;
  bool toStandardOutput = false;

  // How patterns match.
  int characterSetSize = 0;  // Zero until settled.
  bool caseInsensitive = false;
  bool defaultRule = true;
  bool subsetSort = false;

  // The form of the tables.
  bool equivalenceClasses = true;
  bool metaEquivalenceClasses = true;
  bool fullTables = false;
  bool fastTables = false;
  bool align = false;
  int dfaStateLimit = std::numeric_limits<int>::max() / 2;  // Leaves numbers for the templates.

  // The scanner around the tables.
  bool cxx = false;
  std::string prefix = DefaultPrefix;
  std::string scannerClass;
  std::optional<bool> interactive;  // Empty until settled.
  std::optional<bool> reject;       // Empty leaves it to the actions.
  std::optional<bool> yymore;       // Likewise.
  bool yylineno = false;
  bool yywrap = true;
  bool textIsArray = false;
  bool useRead = false;
  bool standardStreams = false;
  bool lexCompatible = false;
  bool debug = false;
  bool lineDirectives = true;
  std::map<std::string, int> macros;  // Switches that only the skeleton looks at.

  // Reports.
  bool warnings = true;
  bool backingUpReport = false;
  int performanceReport = 0;
  bool statistics = false;
  bool trace = false;

  bool compressed() const { return !fullTables && !fastTables; }
  std::string outputName() const;
  // Where the scanner goes, as messages name it.
  std::string destination() const { return toStandardOutput ? "<stdout>" : outputName(); }
  // The file that #line directives name for the generated lines. A name given with -o stands even when
  // the text goes to the standard output, since that is where it is meant to end up.
  std::string generatedName() const {
    return toStandardOutput && outputFile.empty() ? "<stdout>" : outputName();
  }
};

// The words include the program's name. Help, the version and unknown flags throw PlainExit.
void parseCommandLine(std::span<const std::string> words, Options& options);

// Both return false for a word that is not an option. Case does not matter.
bool applyOptionKeyword(std::string_view keyword, Options& options);
bool applyOptionValue(std::string_view keyword, std::string_view value, Options& options);

void settleOptions(Options& options, const Location& where, Diagnostics& diagnostics);

// The switches in force, written as flags.
std::string describeOptions(const Options& options);

}  // namespace qxflex
