/*
 * Cuts the source text into tokens for the parser, which pulls them one at a time through next.
 * There, state_ decides between ordinary source and the rest of a directive's line, and scanning
 * functions try to match at the current offset. A match moves on through consume and leaves its
 * text in text_; NoToken means that nothing is to be delivered, and the loop goes round again.
 * Faults go to the log and scanning continues behind them.
 */
#include "compiler/scanner.h"

#include <unordered_map>

namespace {

struct Keyword {
  Token token;
  Token label = 0;  // The token before an opening parenthesis, if that is another.
};

using KeywordTable = std::unordered_map<std::string_view, Keyword>;

// Core words win over the vesk ones, which are plain atoms outside vesk mode. The answer points
// into a static table and so stays valid. Words such as div and mod share a token and differ only
// in the scanner's text.
const Keyword* findKeyword(std::string_view word, bool veskMode) {
  // clang-format off
  static const KeywordTable core{
      {"andthen", {TokenAndThen}},   {"at", {TokenAt}},           {"attr", {TokenAttr}},
      {"case", {TokenCase}},         {"catch", {TokenCatch}},     {"choice", {TokenChoice}},
      {"class", {TokenClass}},       {"cond", {TokenCond}},       {"condis", {TokenCondis}},
      {"declare", {TokenDeclare}},   {"define", {TokenDefine}},   {"dis", {TokenDis}},
      {"div", {TokenOtherMul}},      {"else", {TokenElse}},       {"elsecase", {TokenElseCase}},
      {"elseif", {TokenElseIf}},     {"elseof", {TokenElseOf}},   {"end", {TokenEnd}},
      {"export", {TokenExport}},     {"fail", {TokenFail}},       {"feat", {TokenFeat}},
      {"finally", {TokenFinally}},   {"from", {TokenFrom}},       {"fun", {TokenFun}},
      {"functor", {TokenFunctor}},   {"if", {TokenIf}},           {"import", {TokenImport}},
      {"in", {TokenIn}},             {"local", {TokenLocal}},     {"lock", {TokenLock}},
      {"meth", {TokenMeth}},         {"mod", {TokenOtherMul}},    {"not", {TokenNot}},
      {"of", {TokenOf}},             {"or", {TokenOr}},           {"orelse", {TokenOrElse}},
      {"prepare", {TokenPrepare}},   {"proc", {TokenProc}},       {"prop", {TokenProp}},
      {"raise", {TokenRaise}},       {"require", {TokenRequire}}, {"self", {TokenSelf}},
      {"skip", {TokenSkip}},         {"then", {TokenThen}},       {"thread", {TokenThread}},
      {"try", {TokenTry}},
      {"false", {TokenFalse, TokenFalseLabel}},
      {"true", {TokenTrue, TokenTrueLabel}},
      {"unit", {TokenUnit, TokenUnitLabel}}};
  static const KeywordTable vesk{
      {"lex", {TokenLex}},           {"mode", {TokenMode}},       {"parser", {TokenParser}},
      {"prod", {TokenProd}},         {"scanner", {TokenScanner}}, {"syn", {TokenSyn}},
      {"token", {TokenToken}}};
  // clang-format on
  if (const auto found = core.find(word); found != core.end()) return &found->second;
  if (!veskMode) return nullptr;
  const auto found = vesk.find(word);
  return found != vesk.end() ? &found->second : nullptr;
}

struct Operator {
  std::string_view text;
  Token token;
};

// Longest first, so that the first match is the longest.
// clang-format off
constexpr Operator Operators[] = {
    {"...", TokenDots},      {":::", TokenFdIn},      {"=<:", TokenFdCompare}, {">=:", TokenFdCompare},
    {"\\=:", TokenFdCompare},
    {"[]", TokenBox},        {"<-", TokenAssign},     {"<=", TokenDefault},    {"=>", TokenReduce},
    {"!!", TokenReadOnly},   {"//", TokenSeparator},  {"::", TokenFdIn},       {"=<", TokenCompare},
    {">=", TokenCompare},    {"==", TokenCompare},    {"\\=", TokenCompare},   {"<:", TokenFdCompare},
    {">:", TokenFdCompare},  {"=:", TokenFdCompare},
    {"+", TokenAdd},         {"-", TokenAdd},         {"*", TokenFdMul},       {"/", TokenFdMul},
    {"<", TokenCompare},     {">", TokenCompare}};
// clang-format on

constexpr std::string_view CharacterTokens = "!#$(),.:=@[]^_{|}~";

struct QuotedForm {
  Token token;
  Token label;  // The token before an opening parenthesis.
  const char* illegalSyntax;
};

// Strings have the same token in both places, as a parenthesis after a string makes no label of
// it.
constexpr QuotedForm quotedForm(char quote) {
  if (quote == '\'') return {TokenAtom, TokenAtomLabel, "illegal atom syntax"};
  if (quote == '`') return {TokenVariable, TokenVariableLabel, "illegal variable syntax"};
  return {TokenString, TokenString, "illegal string syntax"};
}

bool isBlankOrNewline(uint8_t c) { return isBlank(c) || c == '\n'; }

}  // namespace

Scanner::Scanner(SourceText source, DefinedNames& defines, VeskSettings& settings, ParseLog& log)
    : defines_(defines),
      settings_(settings),
      log_(log),
      input_{std::move(source.text), log.keepFileName(std::move(source.path))} {
  // The outermost file is logged before anything is scanned, so it is the oldest entry.
  if (!input_.file.empty()) log_.add(ParseLog::Insertion{input_.file, std::nullopt});
}

Token Scanner::next() {
  for (;;) {
    // Set before each attempt, so that position names the start of the lexeme at hand even after
    // part of it has been consumed.
    tokenStart_ = input_.offset;
    if (rest().empty()) {
      // The end of the outermost input is delivered even when the text is inactive; otherwise an
      // unclosed conditional would keep the loop from ending. After an inserted file, the loop
      // goes on in the inserting one.
      if (endInput()) return emit(TokenEndOfFile, 0);
      continue;
    }
    // Waiting for a regular expression counts as source, so blanks and comments may precede it.
    const bool inDirective = state_ != State::Initial && state_ != State::Regex;
    const Token token = inDirective ? scanDirectiveLine() : scanSource();
    // Activity is tested after the scan, so inactive tokens are matched in full and then dropped.
    if (token != NoToken && conditionals_.isActive()) return token;
  }
}

SourcePosition Scanner::position() const {
  // A lexeme that spans lines may already have moved lineStart past its own start. With a start of
  // 10 and a lineStart of 25 the unsigned difference would wrap, so the column is 0.
  const size_t column = tokenStart_ > input_.lineStart ? tokenStart_ - input_.lineStart : 0;
  return {input_.file, input_.line, static_cast<int>(column)};
}

// The only place where the scanner moves on, and so the only one that counts lines.
std::string_view Scanner::consume(size_t length) {
  // The length may exceed what is left, even as npos, since substr cuts it to the end of the text.
  const std::string_view lexeme = rest().substr(0, length);
  for (const char c : lexeme) {
    ++input_.offset;
    if (c != '\n') continue;
    ++input_.line;
    input_.lineStart = input_.offset;
  }
  return lexeme;
}

// Stops in front of the newline, which a directive still needs to end its line. On a last line
// without one, find gives npos and everything left is consumed.
void Scanner::consumeRestOfLine() { consume(rest().find('\n')); }

Token Scanner::emit(Token token, size_t length) {
  text_ = consume(length);
  return token;
}

void Scanner::report(LogKind kind, std::string message) {
  log_.add(ParseLog::Message{kind, std::move(message), position()});
}

void Scanner::reportIfActive(LogKind kind, std::string message) {
  if (conditionals_.isActive()) report(kind, std::move(message));
}

Token Scanner::scanSource() {
  const std::string_view text = rest();
  const char first = text[0];
  if (isBlankOrNewline(first)) return emit(NoToken, endOfRun(text, isBlankOrNewline));
  if (isAlphaChar(first)) return scanWord();
  if (skipComment()) return NoToken;
  if (first == '\'' || first == '`' || first == '"') return scanQuoted();
  if (first == '&') return scanCharacter();
  if (first == '\\' && text.size() > 1 && isAlphaChar(text[1])) return scanDirectiveName();
  // Where one of these matches, it is longer than any operator that does.
  for (const auto scan : {&Scanner::scanNumber, &Scanner::scanDottedInteger, &Scanner::scanRegex}) {
    if (const Token token = (this->*scan)(); token != NoToken) return token;
  }
  return scanOperator();
}

Token Scanner::scanWord() {
  text_ = consume(endOfRun(rest(), isIdentifierChar));
  // The parenthesis must follow at once: f( starts with a label, while f ( starts with an atom.
  const bool isLabel = rest().starts_with('(');
  if (isUpperChar(text_[0])) return isLabel ? TokenVariableLabel : TokenVariable;
  const Keyword* keyword = findKeyword(text_, veskMode_);
  if (!keyword) return isLabel ? TokenAtomLabel : TokenAtom;
  if (keyword->token == TokenLex) state_ = State::Regex;
  // A keyword without a label form keeps its token before a parenthesis: true( gives
  // TokenTrueLabel, but case( gives TokenCase.
  return isLabel && keyword->label ? keyword->label : keyword->token;
}

// A quote that is never closed is skipped as an illegal character. No later one of its kind can be
// closed either, and remembering that keeps scanning linear.
Unescaped Scanner::matchQuotedHere() {
  // Only looks; the caller consumes the length. A length of 0 means that the quote is never
  // closed. The record of such quotes belongs to input_, so an inserted file does not inherit it.
  const char quote = rest()[0];
  if (input_.unclosedQuotes.find(quote) != std::string::npos) return {};
  Unescaped quoted = matchQuoted(rest());
  if (quoted.length == 0) input_.unclosedQuotes += quote;
  // The back quotes are part of a variable's name.
  if (quote == '`') quoted.characters = quote + quoted.characters + quote;
  return quoted;
}

void Scanner::reportRangeErrors(const Unescaped& unescaped) {
  for (const char* message : unescaped.rangeErrors) reportIfActive(LexicalError, message);
}

Token Scanner::scanQuoted() {
  const QuotedForm form = quotedForm(rest()[0]);
  Unescaped quoted = matchQuotedHere();
  if (quoted.length == 0) return skipIllegal();
  const std::string_view lexeme = consume(quoted.length);
  // An illegal form is consumed whole and still yields its token, with the raw lexeme as text, so
  // that the parser can go on.
  if (quoted.isLegal) {
    text_ = std::move(quoted.characters);
    reportRangeErrors(quoted);
  } else {
    text_ = lexeme;
    reportIfActive(LexicalError, form.illegalSyntax);
  }
  // A string is the other way to write the expression that lex waits for.
  if (form.token == TokenString) state_ = State::Initial;
  return rest().starts_with('(') ? form.label : form.token;
}

Token Scanner::scanCharacter() {
  consume(1);
  // The ampersand was the last character, so nothing is left to skip.
  if (rest().empty()) return skipIllegal(0);
  // Whatever character follows is taken as it is, so &" is a character and opens no string.
  if (!rest().starts_with('\\')) return emit(TokenCharacter, 1);
  Unescaped escape;
  // The backslash goes with the ampersand, or what follows it would pass for a directive.
  if (!unescapeOne(rest(), escape)) return skipIllegal();
  consume(escape.length);
  text_ = escape.characters;
  reportRangeErrors(escape);
  return TokenCharacter;
}

Token Scanner::scanNumber() {
  const NumberLexeme number = matchNumber(rest());
  if (number.length == 0) return NoToken;
  return emit(number.isFloat ? TokenFloat : TokenInt, number.length);
}

// The selection of a numbered field is one token, or X.1.2 would end in a float.
Token Scanner::scanDottedInteger() {
  if (!rest().starts_with('.')) return NoToken;
  // Blanks and newlines may stand between the dot and the digits: for ". 12" the digits begin at 2
  // and end at 4, and the text is 12. Without digits nothing is consumed, and the dot is left to
  // scanOperator.
  const size_t digits = endOfRun(rest(), isBlankOrNewline, 1);
  const size_t end = endOfRun(rest(), isDigitChar, digits);
  if (end == digits) return NoToken;
  text_ = consume(end).substr(digits);
  return TokenDotInt;
}

Token Scanner::scanRegex() {
  constexpr std::string_view EndOfFilePattern = "<<EOF>>";
  if (state_ != State::Regex) return NoToken;
  // Needs a case of its own, because matchRegex refuses a second opening bracket. It keeps its
  // brackets, while other expressions lose theirs: <[a-z]+> has length 8 and gives the 6
  // characters between.
  if (rest().starts_with(EndOfFilePattern)) {
    text_ = consume(EndOfFilePattern.size());
  } else if (const size_t length = matchRegex(rest())) {
    text_ = consume(length).substr(1, length - 2);
  } else {
    // state_ stays Regex, so the next token gets another try.
    return NoToken;
  }
  state_ = State::Initial;
  return TokenRegex;
}

Token Scanner::scanOperator() {
  const std::string_view text = rest();
  for (const auto& [spelling, token] : Operators) {
    if (spelling[0] == text[0] && text.starts_with(spelling)) return emit(token, spelling.size());
  }
  // A character token is the character's own code.
  if (CharacterTokens.find(text[0]) != CharacterTokens.npos) return emit(text[0], 1);
  return skipIllegal();
}

Token Scanner::skipIllegal(size_t length) {
  // Reported before the character is consumed: if that is a newline, the message still gives its
  // line.
  reportIfActive(LexicalError, "illegal character");
  return emit(NoToken, length);
}

bool Scanner::skipComment() {
  const std::string_view text = rest();
  if (text.starts_with('%')) {
    consumeRestOfLine();
    return true;
  }
  if (!text.starts_with("/*")) return false;
  size_t depth = 1;
  size_t end = 2;
  while (depth > 0 && end < text.size()) {
    const std::string_view pair = text.substr(end, 2);
    if (pair == "/*") ++depth;
    if (pair == "*/") --depth;
    // A marker is passed as a whole, so that its second character cannot begin another one. At the
    // last character, pair has length 1 and matches neither.
    end += pair == "/*" || pair == "*/" ? 2 : 1;
  }
  // An unclosed comment takes the rest of this input with it. The report precedes consume, so it
  // gives the position where the comment begins.
  if (depth > 0) reportIfActive(LexicalError, "unterminated comment");
  consume(end);
  return true;
}
