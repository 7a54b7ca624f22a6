// The half of the scanner that deals with directives: a backslash and a name, wherever a token may
// begin, and the rest of that line. Inactive text is scanned like any other, so that its conditionals
// stay balanced and a directive inside a comment or a string is none.

#include <charconv>
#include <limits>

#include "compiler/scanner.h"

namespace {

// A file that inserts itself would otherwise go on until memory runs out.
constexpr size_t MaxInsertionDepth = 1000;

// Leaves room to go on counting lines.
constexpr int MaxLineNumber = std::numeric_limits<int>::max() / 2;

// The value starts out as the limit because from_chars leaves it alone when the digits overflow an
// int. With MaxLineNumber, 9999999999 overflows and answers the limit, while 2000000000 fits and
// is cut down by min.
int decimalValue(std::string_view digits, int limit) {
  int value = limit;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return std::min(value, limit);
}

}  // namespace

// Called only when a letter follows the backslash. Through state_ it settles how scanDirectiveLine
// treats the rest of the line. Directives with a reader answer NoToken, so next scans on; the
// switch directives reach the parser as tokens.
Token Scanner::scanDirectiveName() {
  struct Directive {
    std::string_view name;
    ArgumentReader readArgument = nullptr;
    Token token = NoToken;
  };
  static constexpr Directive Directives[] = {
      {"line", &Scanner::readLineArgument},
      {"insert", &Scanner::readInsertArgument},
      {"define", &Scanner::readDefinition<true>},
      {"undef", &Scanner::readDefinition<false>},
      {"ifdef", &Scanner::readCondition<true>},
      {"ifndef", &Scanner::readCondition<false>},
      {"veskscannerprefix", &Scanner::readScannerPrefix},
      {"veskparserexpect", &Scanner::readParserExpect},
      {"switch", nullptr, TokenSwitch},
      {"pushSwitches", nullptr, TokenPushSwitches},
      {"popSwitches", nullptr, TokenPopSwitches},
      {"localSwitches", nullptr, TokenLocalSwitches},
  };

  const std::string_view name = consume(endOfRun(rest(), isAlphaChar, 1)).substr(1);
  state_ = State::DirectiveEnd;
  directiveHasJunk_ = false;
  for (const Directive& directive : Directives) {
    if (directive.name != name) continue;
    readArgument_ = directive.readArgument;
    if (readArgument_) state_ = State::DirectiveArgument;
    if (directive.token == TokenSwitch) state_ = State::Switches;
    return emit(directive.token, 0);
  }
  // Both act in inactive text as well, or nothing could make the text active again.
  if (name == "else") {
    if (requireConditional("\\else")) conditionals_.flip();
  } else if (name == "endif") {
    if (requireConditional("\\endif")) conditionals_.pop();
  } else {
    // Dropping the rest of the line keeps it from being reported as junk on top of this.
    reportIfActive(LexicalError, "unknown directive");
    consumeRestOfLine();
  }
  return NoToken;
}

Token Scanner::scanDirectiveLine() {
  const char first = rest()[0];
  if (isBlank(first)) return emit(NoToken, 1);
  if (first == '\n') {
    endDirectiveLine();
    return NoToken;
  }
  if (state_ == State::Switches && (first == '+' || first == '-')) return emit(first, 1);
  if (state_ == State::Switches && isAlNumChar(first)) {
    return emit(TokenSwitchName, endOfRun(rest(), isAlNumChar));
  }
  // A reader that finds no argument has consumed nothing. The character then counts as junk, and
  // the reader gets another try at the one after it.
  if (state_ == State::DirectiveArgument && (this->*readArgument_)()) return NoToken;
  // Comments are looked for only behind the argument, as a slash may also begin a file name. A
  // block comment may span lines; the directive then ends at the first newline after it.
  if (state_ == State::DirectiveEnd && skipComment()) return NoToken;
  directiveHasJunk_ = true;
  return emit(NoToken, 1);
}

// The report precedes the consumption of the newline, so that it names the directive's own line
// and not the next.
void Scanner::endDirectiveLine() {
  if (directiveHasJunk_) reportIfActive(DirectiveError, "illegal directive syntax");
  consume(1);
  state_ = State::Initial;
}

// Returns whether it was the outermost input that ended.
bool Scanner::endInput() {
  // Both checks come first because they need what is reset below: state_, and the base on which
  // hasOpen depends.
  if (state_ == State::DirectiveArgument) reportIfActive(DirectiveError, "unterminated directive");
  if (conditionals_.hasOpen()) report(MacroDirectiveError, "unterminated \\ifdef or \\ifndef");
  // The inserting file is still on the line of its \insert.
  state_ = State::DirectiveEnd;
  directiveHasJunk_ = false;
  if (includeFrames_.empty()) return true;
  // The frame brings back the text with its offset and line, so scanning resumes right behind the
  // file name of the \insert. Both fields must be taken before pop_back destroys the frame.
  input_ = std::move(includeFrames_.back().input);
  conditionals_.leaveFile(includeFrames_.back().conditionalBase);
  includeFrames_.pop_back();
  return false;
}

// Since hasOpen ignores what lies below the base, an inserted file cannot flip or close a
// conditional of the file that inserted it.
bool Scanner::requireConditional(std::string_view directive) {
  if (conditionals_.hasOpen()) return true;
  report(MacroDirectiveError, std::string(directive) + " without previous corresponding \\ifdef or \\ifndef");
  return false;
}

// A name is the last argument of its directive. It is an identifier with a certain initial, or quoted.
std::optional<std::string> Scanner::readName(CharacterClass isInitial, char quote) {
  if (isInitial(rest()[0])) {
    state_ = State::DirectiveEnd;
    return std::string(consume(endOfRun(rest(), isIdentifierChar)));
  }
  if (!rest().starts_with(quote)) return std::nullopt;
  Unescaped quoted = matchQuotedHere();
  // Nothing is consumed here, so the caller skips the quote as junk.
  if (quoted.length == 0 || !quoted.isLegal) return std::nullopt;
  state_ = State::DirectiveEnd;
  consume(quoted.length);
  reportRangeErrors(quoted);
  return std::move(quoted.characters);
}

std::optional<std::string> Scanner::readFileName() {
  const size_t length = matchFileName(rest());
  if (length == 0) return std::nullopt;
  state_ = State::DirectiveEnd;
  const std::string_view name = consume(length);
  // Quotes match only around at least one character: 'a' has length 3 and gives substr(1, 1).
  return std::string(name.starts_with('\'') ? name.substr(1, length - 2) : name);
}

bool Scanner::readLineArgument() {
  const size_t digits = endOfRun(rest(), isDigitChar);
  // Digits are a line number only if no longer file name begins here: 12 is a number, 12a a file.
  // After a number state_ stays DirectiveArgument, so a file name may follow.
  if (digits > 0 && digits == matchFileName(rest())) {
    // The number is that of the next line.
    const int number = decimalValue(consume(digits), MaxLineNumber);
    if (conditionals_.isActive()) input_.line = number - 1;
    return true;
  }
  const auto name = readFileName();
  if (name && conditionals_.isActive()) {
    input_.file = log_.keepFileName(findSourceFile(*name, input_.file).value_or(*name));
  }
  return name.has_value();
}

bool Scanner::readInsertArgument() {
  const auto name = readFileName();
  if (name && conditionals_.isActive()) insertFile(*name);
  return name.has_value();
}

void Scanner::insertFile(const std::string& name) {
  // Nesting too deep takes the same way out as a file that cannot be loaded: input_ stays as it
  // is, and the rest of the line is scanned.
  auto source = includeFrames_.size() < MaxInsertionDepth ? loadSourceFile(name, input_.file) : std::nullopt;
  if (!source) return report(MacroDirectiveError, "could not open file `" + name + "'");

  const std::string_view file = log_.keepFileName(std::move(source->path));
  // This must happen while input_ is still the inserting file, from which position takes file and
  // line.
  log_.add(ParseLog::Insertion{file, position()});
  includeFrames_.push_back({std::move(input_), conditionals_.enterFile()});
  input_ = {std::move(source->text), file};
  state_ = State::Initial;
}

template <bool Define>
bool Scanner::readDefinition() {
  const auto name = readVariableName();
  if (!name) return false;
  if (!conditionals_.isActive()) {
    state_ = State::Initial;
  } else if (Define) {
    defines_.add(*name);
  } else {
    defines_.remove(*name);
  }
  return true;
}

template <bool IfDefined>
bool Scanner::readCondition() {
  const auto name = readVariableName();
  if (!name) return false;
  if (conditionals_.isFull()) {
    report(MacroDirectiveLimitation, "conditionals nested too deep");
  } else {
    // Pushed in inactive text too, so that the matching \endif has its own entry to pop. For
    // \ifndef with an undefined name, contains gives false, which equals IfDefined, and the
    // condition is true.
    conditionals_.push(defines_.contains(*name) == IfDefined);
  }
  return true;
}

bool Scanner::readScannerPrefix() {
  const auto prefix = readName(isLowerChar, '\'');
  if (prefix) settings_.scannerPrefix = *prefix;
  return prefix.has_value();
}

// For ~12 the digits begin at 1 and end at 3, which gives -12. The count is at most the largest
// int, so negating it cannot overflow. A ~ without digits consumes nothing.
bool Scanner::readParserExpect() {
  const bool isNegative = rest().starts_with('~');
  const size_t digits = isNegative ? 1 : 0;
  const size_t end = endOfRun(rest(), isDigitChar, digits);
  if (end == digits) return false;
  const int count = decimalValue(consume(end).substr(digits), std::numeric_limits<int>::max());
  settings_.parserExpect = isNegative ? -count : count;
  state_ = State::DirectiveEnd;
  return true;
}
