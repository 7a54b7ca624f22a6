/*
 * Reads one rule's pattern and builds its automaton on the way, without a syntax tree: a parsing
 * method consumes text from a cursor and returns the fragment that matches it. Precedence lies in
 * the call chain from alternatives through sequence and repetition to operand, which comes back to
 * alternatives for groups and definitions. Errors that make the rest unreadable are thrown as
 * SyntaxError, while others are reported and parsing goes on with a substitute. Options must be
 * settled beforehand, because characters are checked against the size of the alphabet.
 */
#include "qxflex/pattern.h"

#include <charconv>
#include <utility>

#include "qxflex/text.h"

namespace qxflex {
namespace {

// Groups and definitions are read by recursion, so their depth is bounded.
constexpr int MaxNesting = 500;

constexpr const char* UnrecognizedRule = "unrecognized rule";

struct NamedClass {
  std::string_view name;
  int (*contains)(int);
};

constexpr NamedClass NamedClasses[] = {
    {"alnum", ::isalnum}, {"alpha", ::isalpha}, {"blank", ::isblank}, {"cntrl", ::iscntrl},
    {"digit", ::isdigit}, {"graph", ::isgraph}, {"lower", ::islower}, {"print", ::isprint},
    {"punct", ::ispunct}, {"space", ::isspace}, {"upper", ::isupper}, {"xdigit", ::isxdigit},
};

// Nothing is read when no digit follows. A number too large for an int counts as the largest int.
std::optional<int> readNumber(Cursor& in, int base, size_t maxDigits = std::string_view::npos) {
  // Needed because from_chars would accept a minus sign. Hexadecimal digits are let through for
  // every base; a 9 in base 8 passes here, but then nothing is converted and the result is empty.
  if (!std::isxdigit(in.peek())) return std::nullopt;
  const std::string_view digits = in.rest().substr(0, maxDigits);
  // On overflow from_chars leaves this value alone yet moves past all the digits, which gives the
  // largest int.
  int number = std::numeric_limits<int>::max();
  const char* end = std::from_chars(digits.data(), digits.data() + digits.size(), number, base).ptr;
  in.skip(end - digits.data());
  return end == digits.data() ? std::nullopt : std::optional(number);
}

// The cursor stands behind the backslash.
int readEscape(Cursor& in) {
  // Takes at most three digits: \1234 is \123 followed by a plain 4. Values up to \777, which is
  // 511, can come out, and character() refuses those that do not fit.
  if (const auto octal = readNumber(in, 8, 3)) return *octal;
  switch (const int c = in.take()) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    // Without a hexadecimal digit behind it, \x is just the letter x.
    case 'x': return readNumber(in, 16, 2).value_or('x');
    default: return c;
  }
}

// Recursive descent, from the operator that binds least to the one that binds most. Every step takes
// the cursor that it reads, which is either the file's or one over the text of a definition.
class PatternParser {
 public:
  explicit PatternParser(Reader& reader) : reader_(reader), nfa_(reader.file.nfa) {
    // Must agree with literal(), which stores only lower case here and leaves it to the automaton
    // to add the upper case.
    nfa_.setCaseless(reader.options.caseInsensitive);
  }

  Pattern pattern() {
    Cursor& in = reader_.cursor;
    // Braces evaluate from left to right, so the ^ is consumed before the body is read.
    Pattern pattern{takeOperator(in, "^"), alternatives(in), std::nullopt};
    if (takeOperator(in, "/")) pattern.trail = alternatives(in);
    if (pattern.trail && (in.at("/") || in.at("$"))) throw SyntaxError{"trailing context used twice"};
    // A final $ is the same as a trailing context of one newline.
    if (takeOperator(in, "$")) pattern.trail = nfa_.single('\n');
    // Catches what no level could consume, such as the stray parenthesis in "a)".
    if (!endsWord(in.peek())) throw SyntaxError{UnrecognizedRule};
    return pattern;
  }

 private:
  Fragment alternatives(Cursor& in) {
    Fragment result = sequence(in);
    while (takeOperator(in, "|")) result = nfa_.alternate(result, sequence(in));
    return result;
  }

  Fragment sequence(Cursor& in) {
    // An empty alternative is an error, so "a||b" and "()" are refused; only "" stands for an
    // empty match.
    if (endsSequence(in)) throw SyntaxError{UnrecognizedRule};
    Fragment result = repetition(in);
    while (!endsSequence(in)) result = nfa_.concatenate(result, repetition(in));
    return result;
  }

  bool endsSequence(const Cursor& in) const {
    const int c = in.peek();
    // The $ is an operator only at the very end of a pattern. In "a$b", in a group and in the text
    // of a definition it is an ordinary character.
    if (c == '$') return nesting_ == 0 && endsWord(in.peek(1));
    return endsWord(c) || c == '|' || c == ')' || c == '/';
  }

  Fragment repetition(Cursor& in) {
    // Operators apply one after another to the result so far, so "a+?" is an optional "a+".
    for (Fragment result = operand(in);;) {
      if (takeOperator(in, "*")) {
        result = nfa_.closure(result);
      } else if (takeOperator(in, "+")) {
        result = nfa_.positiveClosure(result);
      } else if (takeOperator(in, "?")) {
        result = nfa_.optional(result);
      } else if (isDigit(in.peek(1)) && in.at("{")) {
        // A brace without a digit behind it is left alone, since it opens a reference that belongs
        // to the next operand.
        result = interval(in, result);
      } else {
        return result;
      }
    }
  }

  Fragment interval(Cursor& in, const Fragment& body) {
    const size_t start = in.offset();
    in.skip(1);
    // The caller has seen a digit behind the brace, so there is a number to dereference.
    const int minimum = *readNumber(in, 10);
    const bool exact = !in.take(",");
    // {3} gives a maximum of 3, {2,5} one of 5, and {2,} none, which means no upper bound.
    const std::optional<int> maximum = exact ? minimum : readNumber(in, 10);
    if (!in.take("}")) throw SyntaxError{endsLine(in.peek()) ? "missing }" : "bad character inside {}'s"};
    reader_.trace(in.since(start));

    // Refuses {0} and {0,0} as well as {3,2}, so repeat never gets a maximum of 0 or one below the
    // minimum.
    if (!maximum || *maximum >= std::max(minimum, 1)) return nfa_.repeat(body, minimum, maximum);
    reader_.syntaxError(exact ? "iteration value must be positive" : "bad iteration values");
    // The body stands in as if written once, so that later errors in the pattern are found too.
    return body;
  }

  Fragment operand(Cursor& in) {
    if (takeOperator(in, "(")) {
      const Fragment group = nested(in);
      if (!takeOperator(in, ")")) throw SyntaxError{UnrecognizedRule};
      return group;
    }
    if (takeOperator(in, ".")) return nfa_.single(nfa_.anyButNewline(complement(CharacterSet().set('\n'))));
    if (takeOperator(in, "\"")) return quoted(in);
    if (in.take("[")) return characterClass(in);
    if (in.take("{")) return reference(in);
    // An operator with nothing before it to repeat; without this test it would be read as a plain
    // character.
    if (in.at("*") || in.at("+") || in.at("?")) throw SyntaxError{UnrecognizedRule};
    return literal(character(in, UnrecognizedRule));
  }

  Fragment nested(Cursor& in) {
    if (++nesting_ > MaxNesting) {
      reader_.syntaxError("parser stack overflow");
      reader_.syntaxError("fatal parse error");
      throw RunError{};
    }
    const Fragment inner = alternatives(in);
    --nesting_;
    return inner;
  }

  Fragment reference(Cursor& in) {
    const std::string_view name = in.takeName();
    if (name.empty()) throw SyntaxError{UnrecognizedRule};
    if (!in.take("}")) throw SyntaxError{endsWord(in.peek()) ? "missing }" : "bad character inside {}'s"};

    const auto definition = reader_.file.definitions.find(name);
    if (definition == reader_.file.definitions.end()) {
      reader_.syntaxError("undefined definition {" + std::string(name) + "}");
      return nfa_.empty();
    }
    // A definition that leads back to itself would recurse without end. Using the same name twice
    // in a row is fine, because it is removed after each expansion.
    if (std::ranges::count(expanding_, name)) throw SyntaxError{UnrecognizedRule};

    expanding_.push_back(name);
    Cursor text(definition->second);
    reader_.trace("(");
    // Read as if in parentheses: with "ab" as the definition, a star behind the reference repeats
    // both letters.
    const Fragment expansion = nested(text);
    // Something that alternatives() cannot take is left over, such as a slash or a closing
    // parenthesis.
    if (!text.atEnd()) throw SyntaxError{UnrecognizedRule};
    reader_.trace(")");
    expanding_.pop_back();
    return expansion;
  }

  Fragment quoted(Cursor& in) {
    if (takeOperator(in, "\"")) return nfa_.empty();
    Fragment result = literal(character(in, "missing quote"));
    // An escaped quote is consumed by character() and so does not end the string.
    while (!takeOperator(in, "\""))
      result = nfa_.concatenate(result, literal(character(in, "missing quote")));
    return result;
  }

  Fragment literal(int c) {
    if (reader_.options.trace) reader_.trace(readable(c));
    return nfa_.single(reader_.options.caseInsensitive ? lowerCase(c) : c);
  }

  // The cursor stands behind the bracket.
  Fragment characterClass(Cursor& in) {
    // Goes back over the bracket, so the text that identifies the class runs from "[" to "]".
    const size_t start = in.offset() - 1;
    const bool negated = in.take("^");
    CharacterSet members;
    // The first item is read before looking for the end, which makes the bracket in "[]a]" a
    // member.
    do {
      members |= atNamedClass(in) ? namedClass(in) : range(in);
    } while (!in.take("]"));

    // A case-insensitive class lists the lower case of a letter for both.
    CharacterSet listed = members;
    if (reader_.options.caseInsensitive) {
      // Done before complementing, so that a case-insensitive [^a] excludes both a and A.
      members = withBothCases(members);
      for (int upper = 'A'; upper <= 'Z'; ++upper)
        if (listed[upper]) listed.reset(upper).set(lowerCase(upper));
    }
    // The count is that of the characters written, even for a negated class: [^ab] stores 2.
    const int symbol = nfa_.classSymbol(in.since(start), negated ? complement(members) : members,
                                        static_cast<int>(listed.count()));
    reader_.trace(format("[%d]", -symbol));
    return nfa_.single(symbol);
  }

  // Works on its own copy of the cursor, so looking ahead does not move the caller's.
  static bool atNamedClass(Cursor in) { return in.take("[:") && !in.takeName().empty() && in.at(":]"); }

  CharacterSet namedClass(Cursor& in) {
    in.skip(2);
    const std::string_view name = in.takeName();
    in.skip(2);

    CharacterSet members;
    const NamedClass* named = std::ranges::find(NamedClasses, name, &NamedClass::name);
    if (named == std::end(NamedClasses)) {
      reader_.syntaxError("bad character class expression: [:" + std::string(name) + ":]");
    } else {
      // Stops at 128, so characters above that belong to no named class even in an 8-bit scanner.
      for (int c = 0; c < SevenBitSize; ++c) members[c] = named->contains(c);
    }
    return members;
  }

  CharacterSet range(Cursor& in) {
    const int first = character(in, "bad character class");
    // A dash right before the closing bracket is a member of its own, as in [a-].
    const int last = !in.at("-]") && in.take("-") ? character(in, "bad character class") : first;
    // After the report the loop below does not run, and the range is empty.
    if (last < first) reader_.syntaxError("negative range in character class");

    CharacterSet members;
    for (int c = first; c <= last; ++c) members.set(c);
    return members;
  }

  // A plain or escaped character, which must be on this line and in the scanner's alphabet.
  int character(Cursor& in, const char* errorAtLineEnd) const {
    const bool escaped = in.take("\\");
    // Checked behind the backslash as well, so an escape cannot swallow the end of the line.
    if (endsLine(in.peek())) throw SyntaxError{errorAtLineEnd};
    const int c = escaped ? readEscape(in) : in.take();
    if (c >= EightBitSize)
      reportError(format("bad character '%s' detected in check_char()", readable(c).c_str()));
    // With 7 bits, \200, which is 128, is the first to be refused.
    if (c >= reader_.options.characterSetSize)
      reportError("scanner requires -8 flag to use the character " + readable(c));
    return c;
  }

  bool takeOperator(Cursor& in, std::string_view spelling) const {
    if (!in.take(spelling)) return false;
    reader_.trace(spelling);
    return true;
  }

  CharacterSet complement(const CharacterSet& members) const {
    // The mask matters: with 7 bits a plain ~ would also add the 128 characters that the scanner
    // does not have.
    return allCharacters(reader_.options) & ~members;
  }

  static int lowerCase(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

  static CharacterSet withBothCases(CharacterSet members) {
    for (int lower = 'a', upper = 'A'; lower <= 'z'; ++lower, ++upper)
      if (members[lower] || members[upper]) members.set(lower).set(upper);
    return members;
  }

  Reader& reader_;
  Nfa& nfa_;
  int nesting_ = 0;
  std::vector<std::string_view> expanding_;
};

}  // namespace

// A new parser for each pattern, so a depth or an expansion left behind by a thrown error does not
// reach the next one.
Pattern readPattern(Reader& reader) { return PatternParser(reader).pattern(); }

CharacterSet allCharacters(const Options& options) {
  // The complement binds tighter than the shift: all 256 bits are set, then moved down. For size
  // 128 this leaves bits 0 to 127.
  return ~CharacterSet() >> (EightBitSize - options.characterSetSize);
}

}  // namespace qxflex
