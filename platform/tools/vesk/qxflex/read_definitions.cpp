/*
 * Reads section 1 of the rule file into reader.file and reader.options. At the start of a line
 * takeCodeLines tries first, and what it refuses goes to readLine, which tells comments, '%'
 * directives and name definitions apart. A syntax error within one line is thrown up to readLine,
 * which reports it and goes on with the next line. An unclosed %{ block is thrown past it and ends
 * the section. The options are settled at the closing %%, before the patterns are read.
 */
#include "qxflex/reader.h"
#include "qxflex/text.h"

namespace qxflex {
namespace {

constexpr const char* UnknownError = "unknown error processing section 1";

// The readers of single lines stop before the newline.

void declareCondition(Reader& reader, const std::string& name, bool exclusive) {
  reader.trace("'" + name + "'");
  // INITIAL is in the list from the start, so "%x INITIAL" is reported here. A duplicate adds
  // nothing, and the first declaration keeps its number and kind.
  if (reader.file.findCondition(name) >= 0) {
    reader.diagnostics.lineError(reader.here(), format("start condition %s declared twice", name.c_str()));
    return;
  }
  reader.file.conditions.push_back({name, exclusive});
  if (!reader.file.conditions.back().hasMacro())
    reader.diagnostics.lineError(reader.here(), format("name \"%s\" ridiculously long", name.c_str()));
}

void readConditions(Reader& reader, bool exclusive) {
  Cursor& cursor = reader.cursor;
  do {
    const std::string_view name = cursor.takeName();
    if (name.empty()) throw SyntaxError{UnknownError};
    declareCondition(reader, std::string(name), exclusive);
    cursor.skipBlanks();
  } while (!endsLine(cursor.peek()) && !cursor.at("/*"));
}

std::string_view readOptionValue(Cursor& cursor) {
  cursor.skipBlanks();
  if (!cursor.take("\"")) throw SyntaxError{UnknownError};
  const std::string_view value = cursor.takeWhile([](int c) { return c != '"' && c != '\n'; });
  if (!cursor.take("\"")) throw SyntaxError{"missing quote"};
  return value;
}

void readOptions(Reader& reader) {
  Cursor& cursor = reader.cursor;
  for (; !endsLine(cursor.peek()) && !cursor.at("/*"); cursor.skipBlanks()) {
    // The keyword also ends at '=', so name="ab" splits without blanks into the keyword and its
    // quoted value.
    const std::string keyword(cursor.takeWhile([](int c) { return !endsWord(c) && c != '='; }));
    cursor.skipBlanks();
    const bool known = cursor.take("=") ? applyOptionValue(keyword, readOptionValue(cursor), reader.options)
                                        : applyOptionKeyword(keyword, reader.options);
    // Options to the left of the unknown one are already applied, while the rest of the line is
    // given up.
    if (!known) throw SyntaxError{format("unrecognized %%option: %s", keyword.c_str())};
  }
}

void readDirective(Reader& reader) {
  Cursor& cursor = reader.cursor;
  const std::string_view word = cursor.takeName();
  // Just the first letter counts for start conditions, in either case, so %s, %S and %Start all
  // declare inclusive ones.
  const int initial = word.empty() ? 0 : std::tolower(word.front());
  cursor.skipBlanks();

  // POSIX has declarations of table sizes, such as "%p 2500". Our tables need none.
  const bool isTableSize = word.size() == 1 && std::string_view("aeknop").find(word) != word.npos;
  if (word == "option") {
    readOptions(reader);
  } else if (word == "array" || word == "pointer") {
    reader.options.textIsArray = word == "array";
  } else if (initial == 's' || initial == 'x') {
    readConditions(reader, initial == 'x');
  } else if (!isTableSize || !isDigit(cursor.peek())) {
    throw SyntaxError{"unrecognized '%' directive"};
  }
}

void readNameDefinition(Reader& reader) {
  Cursor& cursor = reader.cursor;
  const std::string_view name = cursor.takeName();
  if (name.empty()) throw SyntaxError{"bad character: " + readable(cursor.peek())};
  cursor.skipBlanks();

  // Blanks at the end are dropped, unless they are escaped.
  const size_t start = cursor.offset();
  std::string_view text;
  // The text is extended after a character but not after the blanks behind it. For "a b" with two
  // more blanks at the end it grows from "a" to "a b", and the last blanks stay out.
  while (!endsLine(cursor.peek())) {
    if (cursor.take() == '\\' && !endsLine(cursor.peek())) cursor.skip(1);
    text = cursor.since(start);
    cursor.skipBlanks();
  }
  if (text.empty()) throw SyntaxError{"incomplete name definition"};
  if (!reader.file.definitions.emplace(name, text).second) throw SyntaxError{"name defined twice"};
}

void readLine(Reader& reader) {
  Cursor& cursor = reader.cursor;
  if (const size_t start = cursor.offset(); cursor.take("/*")) {
    cursor.skipPast("*/");
    cursor.takeLine();
    reader.file.declarations.push_back(reader.codeSince(start));
    return;
  }
  try {
    cursor.take("%") ? readDirective(reader) : readNameDefinition(reader);
  } catch (const SyntaxError& error) {
    // Reported before the rest of the line is taken, so that the place is where reading stopped.
    reader.syntaxError(error.message);
  }
  cursor.takeLine();
}

}  // namespace

bool Reader::takeCodeLines(std::vector<Code>& code) {
  if (cursor.at("%{")) {
    cursor.skip(2);
    const size_t start = cursor.offset();
    while (!cursor.atEnd() && !cursor.at("%}")) cursor.takeLine();
    code.push_back(codeSince(start));
    if (cursor.atEnd()) throw SyntaxError{"EOF encountered inside an action"};
    cursor.takeLine();
    return true;
  }

  // Adjacent lines are taken together, since no #line may come between those of one macro.
  const size_t start = cursor.offset();
  while (!cursor.atEnd() && endsWord(cursor.peek())) cursor.takeLine();
  if (cursor.since(start).find_first_not_of(" \t\n") != std::string_view::npos)
    code.push_back(codeSince(start));
  // Blank lines count as taken though they add no code. At the end of the text nothing moves and
  // the result is false, which ends a loop over this call.
  return cursor.offset() != start;
}

void readDefinitions(Reader& reader) {
  Cursor& cursor = reader.cursor;
  try {
    while (!cursor.atEnd() && !cursor.at("%%"))
      if (!reader.takeCodeLines(reader.file.declarations)) readLine(reader);
  } catch (const SyntaxError&) {
    // An open block has swallowed the rest of the file, which is reported next.
  }
  if (cursor.atEnd()) {
    // Comes first, so that a file that could not be opened is reported instead of a premature end.
    reader.reachEndOfInput();
    reader.syntaxError("premature EOF");
    throw RunError{};
  }
  reader.trace("%%\n");
  settleOptions(reader.options, reader.here(), reader.diagnostics);
  cursor.takeLine();
}

}  // namespace qxflex
