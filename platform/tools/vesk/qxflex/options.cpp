/*
 * Turns command line words and %option keywords into fields of one Options object, and can write
 * that object back as flags. Plain switches are rows in tables that pair a name with a member
 * pointer, so the readers need code only for options that touch several fields, count, or choose
 * between two senses. The readers store what they are told, even when two options clash.
 * settleOptions looks for clashes and fills in what is still open, so it has to run after the last
 * option is read and before the alphabet size or the interactive setting is relied on.
 */
#include "qxflex/options.h"

#include <algorithm>
#include <cctype>

#include "qxflex/text.h"

namespace qxflex {
namespace {

// The arguments are numbered: 1 is the program, 2 the backing-up file and 3 the output file. They
// can thus be repeated in the text, while the call passes them once in this order.
constexpr const char* Usage =
    "%1$s [-bcdfhilnpstvwBFILTV78+? -C[aefFmr] -ooutput -Pprefix -Sskeleton]\n"
    "\t[--help --version] [file ...]\n"
    "\t-b  generate backing-up information to %2$s\n"
    "\t-c  do-nothing POSIX option\n"
    "\t-d  turn on debug mode in generated scanner\n"
    "\t-f  generate fast, large scanner\n"
    "\t-h  produce this help message\n"
    "\t-i  generate case-insensitive scanner\n"
    "\t-l  maximal compatibility with original lex\n"
    "\t-n  do-nothing POSIX option\n"
    "\t-p  generate performance report to stderr\n"
    "\t-s  suppress default rule to ECHO unmatched text\n"
    "\t-t  write generated scanner on stdout instead of %3$s\n"
    "\t-v  write summary of scanner statistics to f\n"
    "\t-w  do not generate warnings\n"
    "\t-B  generate batch scanner (opposite of -I)\n"
    "\t-F  use alternative fast scanner representation\n"
    "\t-I  generate interactive scanner (opposite of -B)\n"
    "\t-L  suppress #line directives in scanner\n"
    "\t-T  %1$s should run in trace mode\n"
    "\t-V  report %1$s version\n"
    "\t-7  generate 7-bit scanner\n"
    "\t-8  generate 8-bit scanner\n"
    "\t-+  generate C++ scanner class\n"
    "\t-?  produce this help message\n"
    "\t-C  specify degree of table compression (default is -Cem):\n"
    "\t\t-Ca  trade off larger tables for better memory alignment\n"
    "\t\t-Ce  construct equivalence classes\n"
    "\t\t-Cf  do not compress scanner tables; use -f representation\n"
    "\t\t-CF  do not compress scanner tables; use -F representation\n"
    "\t\t-Cm  construct meta-equivalence classes\n"
    "\t\t-Cr  use read() instead of stdio for scanner input\n"
    "\t-o  specify output filename\n"
    "\t-P  specify scanner prefix other than \"yy\"\n"
    "\t-S  specify skeleton file\n"
    "\t--help     produce this help message\n"
    "\t--version  report %1$s version\n";

// An option keyword or a letter of -C, with the switch that it sets to `value`.
struct Switch {
  std::string_view name;
  bool Options::*field;
  // What the field becomes when the keyword is given plainly; false suits keywords that name the
  // absence of a feature, such as "caseful".
  bool value = true;
};

constexpr Switch CompressionLetters[] = {
    {"a", &Options::align},
    {"f", &Options::fullTables},
    {"F", &Options::fastTables},
    {"e", &Options::equivalenceClasses},
    {"m", &Options::metaEquivalenceClasses},
    {"r", &Options::useRead},
};

// Names are in lower case and none may begin with "no", since applyOptionKeyword lowers the word
// and strips that prefix before it looks here.
constexpr Switch SwitchKeywords[] = {
    {"align", &Options::align},
    {"array", &Options::textIsArray},
    {"backup", &Options::backingUpReport},
    {"c++", &Options::cxx},
    {"case-insensitive", &Options::caseInsensitive},
    {"case-sensitive", &Options::caseInsensitive, false},
    {"caseful", &Options::caseInsensitive, false},
    {"caseless", &Options::caseInsensitive},
    {"debug", &Options::debug},
    {"default", &Options::defaultRule},
    {"ecs", &Options::equivalenceClasses},
    {"lex-compat", &Options::lexCompatible},
    {"meta-ecs", &Options::metaEquivalenceClasses},
    {"pointer", &Options::textIsArray, false},
    {"read", &Options::useRead},
    {"stdinit", &Options::standardStreams},
    {"stdout", &Options::toStandardOutput},
    {"subset-sort", &Options::subsetSort},
    {"verbose", &Options::statistics},
    {"warn", &Options::warnings},
    {"yylineno", &Options::yylineno},
    {"yywrap", &Options::yywrap},
};

struct MacroKeyword {
  std::string_view name;
  const char* macro;
};

// These macros are defined as the keyword's sense.
constexpr MacroKeyword SenseMacros[] = {
    {"always-interactive", "YY_ALWAYS_INTERACTIVE"},
    {"main", "YY_MAIN"},
    {"never-interactive", "YY_NEVER_INTERACTIVE"},
    {"stack", "YY_STACK_USED"},
};

// These are defined only when the keyword is switched off.
constexpr MacroKeyword OmissionMacros[] = {
    {"input", "YY_NO_INPUT"},
    {"unput", "YY_NO_UNPUT"},
    {"yy_pop_state", "YY_NO_POP_STATE"},
    {"yy_push_state", "YY_NO_PUSH_STATE"},
    {"yy_scan_buffer", "YY_NO_SCAN_BUFFER"},
    {"yy_scan_bytes", "YY_NO_SCAN_BYTES"},
    {"yy_scan_string", "YY_NO_SCAN_STRING"},
    {"yy_top_state", "YY_NO_TOP_STATE"},
};

// Returns null when the name is not in the table; the entry otherwise points into the table
// itself.
template <typename Entry, size_t Size>
const Entry* find(const Entry (&table)[Size], std::string_view name) {
  const Entry* entry = std::ranges::find(table, name, &Entry::name);
  return entry == std::end(table) ? nullptr : entry;
}

std::string lowerCase(std::string_view word) {
  std::string lower(word);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Sets the chosen form without clearing the other, so that asking for both remains visible to
// settleOptions, which refuses it.
void selectUncompressed(bool Options::*tables, Options& options) {
  options.*tables = options.useRead = true;
  options.equivalenceClasses = options.metaEquivalenceClasses = false;
}

// Letters only switch things on. Unlike the flags -f and -F, the letters f and F do not bring
// useRead with them; that takes an r as well.
void applyCompressionLetters(std::string_view letters, Options& options) {
  for (const char& letter : letters) {
    // The view covers the one character in place, so the loop variable has to be a reference or
    // live as long as the lookup.
    const Switch* entry = find(CompressionLetters, {&letter, 1});
    if (!entry) reportError(format("unknown -C option '%c'", letter));
    options.*entry->field = true;
  }
}

void applyFlag(char letter, Options& options) {
  const char* program = options.programName.c_str();
  switch (letter) {
    case '+': options.cxx = true; break;
    case '7': options.characterSetSize = SevenBitSize; break;
    case '8': options.characterSetSize = EightBitSize; break;
    case 'B': options.interactive = false; break;
    case 'F': selectUncompressed(&Options::fastTables, options); break;
    case 'I': options.interactive = true; break;
    case 'L': options.lineDirectives = false; break;
    case 'T': options.trace = true; break;
    case 'b': options.backingUpReport = true; break;
    case 'd': options.debug = true; break;
    case 'f': selectUncompressed(&Options::fullTables, options); break;
    case 'i': options.caseInsensitive = true; break;
    case 'l': options.lexCompatible = true; break;
    // Counts, so -pp asks for a more detailed report than -p.
    case 'p': ++options.performanceReport; break;
    case 's': options.defaultRule = false; break;
    case 't': options.toStandardOutput = true; break;
    case 'v': options.statistics = true; break;
    case 'w': options.warnings = false; break;
    case 'c':
    case 'n': break;
    case 'C':
    case 'P':
    case 'S':
    // These take the rest of their word as a value, so they are recognized only directly behind
    // the dash. In -vC the C arrives here and is refused.
    case 'o': reportError(format("-%c flag must be given separately", letter));
    case '?':
    case 'h':
      // The output name is the one known so far: an -o before -h shows up in the help text, one
      // after it does not.
      throw PlainExit{stdout, format(Usage, program, BackupFileName, options.outputName().c_str()), 0};
    case 'V': throw PlainExit{stdout, format("%s version %s\n", program, Version), 0};
    default:
      throw PlainExit{
          stderr, format("%s: unknown flag '%c'.  For usage, try\n\t%s --help\n", program, letter, program),
          1};
  }
}

bool applyMacroKeyword(std::string_view keyword, bool sense, Options& options) {
  if (const MacroKeyword* entry = find(SenseMacros, keyword)) {
    // Stored either way, as 1 or 0, so "nomain" still defines YY_MAIN, as 0.
    options.macros[entry->macro] = sense;
    // A generated main goes without yywrap, and "nomain" turns yywrap on again.
    if (keyword == "main") options.yywrap = !sense;
    return true;
  }
  const MacroKeyword* entry = find(OmissionMacros, keyword);
  // "nounput" records YY_NO_UNPUT as 1. Plain "unput" records nothing, but still counts as a known
  // keyword below.
  if (entry && !sense) options.macros[entry->macro] = 1;
  return entry != nullptr;
}

void refuseIf(bool clash, const char* message) {
  if (clash) reportError(message);
}

}  // namespace

std::string Options::outputName() const {
  // With the default prefix this gives lex.yy.c, or lex.yy.cc for C++. Prefix and language are
  // read at the time of the call, so the name may change until all options are in.
  return outputFile.empty() ? format("lex.%s.%s", prefix.c_str(), cxx ? "cc" : "c") : outputFile;
}

void parseCommandLine(std::span<const std::string> words, Options& options) {
  auto word = words.begin();
  if (word != words.end()) {
    options.programName = *word;
    // A program name that ends in a plus sign selects the C++ scanner, as if -+ had been given.
    options.cxx = word++->ends_with('+');
  }

  bool sawCompressionFlag = false;
  // A lone "-" is too short to be a flag word, so it ends the options and stays as the first input
  // file.
  while (word != words.end() && word->size() > 1 && word->front() == '-') {
    // The size check above guarantees at least one character here, on which substr(1) and front()
    // below rely.
    std::string_view flags = std::string_view(*word++).substr(1);
    // The "--" has already been stepped over, so it does not end up among the input files.
    if (flags == "-") break;
    if (flags == "-help") flags = "h";
    if (flags == "-version") flags = "V";

    const std::string_view value = flags.substr(1);
    switch (flags.front()) {
      case 'C':
        // The first -C drops the default e and m, so its letters say what is wanted. Later ones
        // add to it: -Ce -Cm equals -Cem, while -Cf alone leaves both kinds of equivalence classes
        // off.
        if (!sawCompressionFlag)
          options.equivalenceClasses = options.metaEquivalenceClasses = options.fullTables = false;
        sawCompressionFlag = true;
        applyCompressionLetters(value, options);
        break;
      case 'P': options.prefix = value; break;
      case 'S': options.skeletonFile = value; break;
      // The value must be attached. In "-o name" the value is empty and the name is taken as the
      // first input file.
      case 'o': options.outputFile = value; break;
      default:
        for (char letter : flags) applyFlag(letter, options);
    }
  }
  options.inputFiles.assign(word, words.end());
}

bool applyOptionKeyword(std::string_view word, Options& options) {
  std::string keyword = lowerCase(word);
  bool sense = true;
  // Each "no" flips the sense, so "nonodebug" means "debug".
  for (; keyword.starts_with("no"); sense = !sense) keyword.erase(0, 2);

  if (const Switch* entry = find(SwitchKeywords, keyword)) {
    // Equality combines the two senses: "caseful" stores false, and "nocaseful" compares false
    // with false and stores true.
    options.*entry->field = sense == entry->value;
  } else if (keyword == "7bit" || keyword == "8bit") {
    // The comparison is made before the choice, so "no8bit" means 7 bits and "no7bit" means 8.
    options.characterSetSize = sense == (keyword == "7bit") ? SevenBitSize : EightBitSize;
  } else if (keyword == "interactive" || keyword == "batch") {
    options.interactive = sense == (keyword == "interactive");
  } else if (keyword == "full" || keyword == "fast") {
    selectUncompressed(keyword == "full" ? &Options::fullTables : &Options::fastTables, options);
  } else if (keyword == "perf-report") {
    // Counts against -p from the command line: one -p followed by "noperf-report" leaves 0.
    options.performanceReport += sense ? 1 : -1;
  } else if (keyword == "reject") {
    // Storing false differs from leaving the field empty: it overrules what the actions would
    // suggest.
    options.reject = sense;
  } else if (keyword == "yymore") {
    options.yymore = sense;
  } else {
    return applyMacroKeyword(keyword, sense, options);
  }
  return true;
}

// Only the keyword is lowered; the value keeps its case, and replaces an earlier one.
bool applyOptionValue(std::string_view word, std::string_view value, Options& options) {
  const std::string keyword = lowerCase(word);
  std::string* field = keyword == "outfile"   ? &options.outputFile
                       : keyword == "prefix"  ? &options.prefix
                       : keyword == "yyclass" ? &options.scannerClass
                                              : nullptr;
  if (field) *field = value;
  return field != nullptr;
}

void settleOptions(Options& options, const Location& where, Diagnostics& diagnostics) {
  // Comes first so that the warning about %array below already obeys the switch.
  diagnostics.showWarnings(options.warnings);
  if (options.lexCompatible) {
    refuseIf(options.cxx, "Can't use -+ with -l option");
    refuseIf(!options.compressed(), "Can't use -f or -F with -l option");
    // Must precede the yylineno test below, so that -l turns on reject too.
    options.yymore = options.textIsArray = options.yylineno = true;
    options.useRead = false;
  }
  if (options.yylineno) options.reject = true;
  // An explicit size is kept. Otherwise -f, which drops equivalence classes, gets 128 characters,
  // while -Cfe gets 256.
  if (options.characterSetSize == 0)
    options.characterSetSize =
        options.compressed() || options.equivalenceClasses ? EightBitSize : SevenBitSize;
  // Tests whether the choice is still empty, not whether it is false; an explicit -B therefore
  // survives. From here on the value can be read without a check, as is done below.
  if (!options.interactive) options.interactive = options.compressed();

  if (!options.compressed()) {
    refuseIf(options.metaEquivalenceClasses, "-Cf/-CF and -Cm don't make sense together");
    refuseIf(*options.interactive, "-Cf/-CF and -I are incompatible");
    refuseIf(options.yylineno, "-Cf/-CF and %option yylineno are incompatible");
    refuseIf(options.fullTables && options.fastTables, "-Cf and -CF are mutually exclusive");
  }
  if (options.cxx) {
    refuseIf(options.fastTables, "Can't use -+ with -CF option");
    if (options.textIsArray) diagnostics.lineWarning(where, "%array incompatible with -+ option");
    // The pointer form wins with C++, after a warning and not an error.
    options.textIsArray = false;
  }
}

std::string describeOptions(const Options& options) {
  // An unsettled interactive equals neither true nor false and adds no letter. The p entry appears
  // twice so that a count of 2 or more prints "pp".
  const std::pair<bool, char> flags[] = {
      {options.cxx, '+'},
      {options.backingUpReport, 'b'},
      {options.debug, 'd'},
      {options.caseInsensitive, 'i'},
      {options.lexCompatible, 'l'},
      {options.performanceReport > 0, 'p'},
      {options.performanceReport > 1, 'p'},
      {!options.defaultRule, 's'},
      {options.toStandardOutput, 't'},
      {options.statistics, 'v'},
      {!options.warnings, 'w'},
      {options.interactive == false, 'B'},
      {options.interactive == true, 'I'},
      {!options.lineDirectives, 'L'},
      {options.trace, 'T'},
      {true, options.characterSetSize == SevenBitSize ? '7' : '8'},
  };
  std::string text = "-";
  for (auto [inForce, letter] : flags)
    if (inForce) text += letter;
  text += " -C";
  // Follows the order of the table, not the order given. Default options, once settled, come out
  // as "-I8 -Cem".
  for (const Switch& letter : CompressionLetters)
    if (options.*letter.field) text += letter.name;

  if (!options.outputFile.empty()) text += " -o" + options.outputFile;
  if (!options.skeletonFile.empty()) text += " -S" + options.skeletonFile;
  if (options.prefix != DefaultPrefix) text += " -P" + options.prefix;
  return text;
}

}  // namespace qxflex
