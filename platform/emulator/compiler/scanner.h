// The scanner of the source language: it turns text into the grammar's tokens and carries out the
// macro directives on the way (scanner.cpp has the former, directives.cpp the latter).
//
// It never reads ahead of the token that it returns, because the parser changes its keywords between
// two tokens. A fault in the text goes to the log and scanning goes on. Files are read whole, so none
// is open between two calls. It knows nothing of terms.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/conditional_stack.h"
#include "compiler/grammar.h"
#include "compiler/lexemes.h"
#include "compiler/parse_log.h"
#include "compiler/source_files.h"

// A named token of the grammar, or the code of a character that is a token by itself.
using Token = int;

// The names that \define has defined. They belong to the caller and outlive the parse.
class DefinedNames {
 public:
  virtual bool contains(const std::string& name) const = 0;
  virtual void add(const std::string& name) = 0;
  virtual void remove(const std::string& name) = 0;

 protected:
  ~DefinedNames() = default;
};

// What \veskscannerprefix and \veskparserexpect set. These outlive the parse too.
struct VeskSettings {
  std::string scannerPrefix = "zy";
  int parserExpect = 0;
};

class Scanner {
 public:
  Scanner(SourceText source, DefinedNames& defines, VeskSettings& settings, ParseLog& log);

  // The next token of the active text; TokenEndOfFile once the outermost input has ended.
  Token next();

  // Of the latest token. One that spans lines stands at the beginning of the last of them.
  SourcePosition position() const;
  const std::string& text() const { return text_; }

  // Whether lex, mode, parser, prod, scanner, syn and token are keywords, from the next token on.
  void setVeskMode(bool on) { veskMode_ = on; }

 private:
  enum class State {
    Initial,
    Regex,              // After the keyword lex, until its regular expression.
    Switches,           // On the line of a \switch.
    DirectiveArgument,  // Where readArgument_ is to find what the directive needs.
    DirectiveEnd,       // Where only blanks and comments may follow.
  };

  // Consumes a directive's argument and acts on it; false if the text does not go on with one.
  using ArgumentReader = bool (Scanner::*)();

  struct Input {
    std::string text;
    std::string_view file;
    size_t offset = 0;
    size_t lineStart = 0;
    int line = 1;
    std::string unclosedQuotes = {};  // The kinds of quote that the rest of the text never closes.
  };

  // A file that waits for the end of one that it inserted.
  struct IncludeFrame {
    Input input;
    size_t conditionalBase;
  };

  static constexpr Token NoToken = TokenYYEMPTY;

  std::string_view rest() const { return std::string_view(input_.text).substr(input_.offset); }
  std::string_view consume(size_t length);
  void consumeRestOfLine();
  Token emit(Token token, size_t length);
  void report(LogKind kind, std::string message);
  void reportIfActive(LogKind kind, std::string message);

  // Each of these consumes one lexeme and returns its token, or NoToken.
  Token scanSource();
  Token scanWord();
  Token scanQuoted();
  Token scanCharacter();
  Token scanNumber();
  Token scanDottedInteger();
  Token scanRegex();
  Token scanOperator();
  Token skipIllegal(size_t length = 1);

  bool skipComment();
  Unescaped matchQuotedHere();
  void reportRangeErrors(const Unescaped& unescaped);

  Token scanDirectiveName();
  Token scanDirectiveLine();
  void endDirectiveLine();
  bool endInput();

  std::optional<std::string> readName(CharacterClass isInitial, char quote);
  std::optional<std::string> readVariableName() { return readName(isUpperChar, '`'); }
  std::optional<std::string> readFileName();
  bool readLineArgument();
  bool readInsertArgument();
  template <bool Define>
  bool readDefinition();
  template <bool IfDefined>
  bool readCondition();
  bool readScannerPrefix();
  bool readParserExpect();

  void insertFile(const std::string& name);
  bool requireConditional(std::string_view directive);

  DefinedNames& defines_;
  VeskSettings& settings_;
  ParseLog& log_;

  Input input_;
  std::vector<IncludeFrame> includeFrames_;
  ConditionalStack conditionals_;

  State state_ = State::Initial;
  ArgumentReader readArgument_ = nullptr;
  bool directiveHasJunk_ = false;
  bool veskMode_ = false;

  size_t tokenStart_ = 0;
  std::string text_;
};
