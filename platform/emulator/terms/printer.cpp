/*
 * Turns terms into text with an explicit stack of pending work in place of recursion. The entry
 * functions at the end choose stream and limits and start a Printer, whose run loop pops one item
 * at a time; printLevel writes one level of a term and pushes its subterms, mixed with the
 * punctuation that follows them. Because the Printer is also the stream handed to the helpers and
 * the variable hook, their output falls into the right place among the pending items.
 */
#include "terms/printer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/characters.h"
#include "support/config.h"
#include "terms/extension.h"
#include "terms/object.h"
#include "terms/set_value_ops.h"
#include "terms/virtual_string.h"

namespace {

// Must stay sorted, since needsQuotes searches it by bisection.
constexpr std::string_view Keywords[] = {
    "andthen", "at",      "attr", "case",     "catch",   "choice", "class",   "condis", "declare", "define",
    "dis",     "div",     "else", "elsecase", "elseif",  "elseof", "end",     "export", "fail",    "false",
    "feat",    "finally", "from", "fun",      "functor", "if",     "import",  "in",     "local",   "lock",
    "meth",    "mod",     "not",  "of",       "or",      "orelse", "prepare", "proc",   "prop",    "raise",
    "require", "self",    "skip", "then",     "thread",  "true",   "try",     "unit"};

// So foo prints bare, while Foo, 'foo bar', the empty atom and the keyword if get quotes.
bool needsQuotes(std::string_view text) {
  const auto isWordChar = [](uint8_t c) { return isAlNumChar(c) || c == '_'; };
  return text.empty() || !isLowerChar(text[0]) || !std::ranges::all_of(text, isWordChar) ||
         std::ranges::binary_search(Keywords, text);
}

std::string quoted(std::string_view text) {
  // Indexed by the distance from '\a', in character code order: a newline is 10, three past 7, and
  // gives n.
  constexpr std::string_view EscapeLetters = "abtnvfr";
  std::string result = "'";
  for (const uint8_t c : text) {
    if (c == '\'' || c == '\\') {
      result += {'\\', static_cast<char>(c)};
    } else if (isPrintChar(c)) {
      result += static_cast<char>(c);
    } else if (c >= '\a' && c <= '\r') {
      result += {'\\', EscapeLetters[c - '\a']};
    } else {
      // Room for the backslash, three digits and the closing zero; the largest byte gives \377.
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      result += octal;
    }
  }
  return result + '\'';
}

void printLiteral(qxostream& stream, TermWord literal) {
  const std::string_view text = qx_literalPrintName(literal);
  if (qx_isAtom(literal)) {
    needsQuotes(text) ? stream << quoted(text) : stream << text;
  } else if (qx_isBool(literal) || literal == names::unit) {
    stream << text;
  } else {
    text.empty() ? stream << "<N>" : stream << "<N: " << text << '>';
  }
}

void printConst(qxostream& stream, ConstObject* constant) {
  const std::string_view name = qx_constPrintName(constant);
  switch (constant->kind()) {
    case ConstKind::BigInt: stream << qx_numberText(constant->term()); break;
    case ConstKind::ForeignPointer:
      (stream << "<ForeignPointer ").putPointer(static_cast<ForeignPointerConst*>(constant)->pointer) << '>';
      break;
    case ConstKind::Procedure:
    case ConstKind::Builtin:
      stream << "<P/" << qx_procArity(constant) << (name.empty() ? "" : " ") << name << '>';
      break;
    case ConstKind::Object:
    case ConstKind::Class:
      stream << (constant->is(ConstKind::Object) ? "<O" : "<C");
      name == "_" ? stream << '>' : stream << ": " << name << '>';
      break;
    case ConstKind::Cell: stream << "<Cell>"; break;
    case ConstKind::Space: stream << "<Space>"; break;
    case ConstKind::Resource: stream << "<Resource>"; break;
    case ConstKind::Port: stream << "<Port>"; break;
    case ConstKind::Array: stream << "<Array>"; break;
    case ConstKind::Dictionary: stream << "<Dictionary>"; break;
    case ConstKind::Lock: stream << "<Lock>"; break;
    default: stream << "<Chunk>"; break;
  }
}

void printExtension(qxostream& stream, QX_Extension* extension, int depth) {
  std::string text;
  qx_readVirtualString(extension->printTerm(depth), &text, ZeroCodes::Accept);
  // The text ends at its first zero byte; without one, find answers npos and all of it is printed.
  stream << std::string_view(text).substr(0, text.find('\0'));
}

// Each term is printed one level deep, as if by recursion. The printer is itself the stream for that level:
// once a subterm has been put off, whatever follows it is put off too.
class Printer final : public qxostream {
 public:
  // Printers can nest, so each remembers the one it displaces and puts it back when it is
  // destroyed.
  Printer(qxostream& out, int width) : out_(out), width_(width), outer_(std::exchange(innermost, this)) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() override { innermost = outer_; }

  static inline Printer* innermost;

  // For [1 2], the level writes "[" at once and pushes 1, a space, 2 and "]". These are then
  // reversed, so that 1 is popped next and everything below it is finished before the space. The
  // item is moved out first because printing it may reallocate the stack.
  void run(TermWord term, int depth) {
    for (putOff(term, depth); !work_.empty();) {
      const Item item = std::move(work_.back());
      work_.pop_back();
      levelStart_ = work_.size();
      item.isText ? out_.put(item.text) : printLevel(item.term, item.depth);
      std::reverse(work_.begin() + static_cast<ptrdiff_t>(levelStart_), work_.end());
    }
  }

  void putOff(TermWord term, int depth) { work_.push_back({false, term, depth, {}}); }

  void put(std::string_view text) override {
    // Nothing has been put off in this level yet, so the text can go straight out. Later text has
    // to queue behind the pending subterm, as a copy, since the view may not outlive the call.
    if (work_.size() == levelStart_) return out_.put(text);
    work_.push_back({true, 0, 0, std::string(text)});
  }

 private:
  struct Item {
    bool isText;
    TermWord term;
    int depth;
    std::string text;
  };

  void printLevel(TermWord term, int depth) {
    if (term == 0) return put("<Null pointer>");
    TermWord* cell = nullptr;
    term = qx_deref(term, cell);
    switch (qx_tagOf(term)) {
      case TagFreeVar:
      case TagVarObject:
        if (!cell) return put("<Qx_Dereferenced variable>");
        // The hook gets this printer as its stream, so a qx_printValue call on it only puts the
        // value off.
        return printVariableHook ? printVariableHook(*this, cell, depth) : put("_");
      case TagSmallInt:
      case TagFloat: return put(qx_numberText(term));
      case TagLiteral: return printLiteral(*this, term);
      case TagPair: return printList(term, depth);
      case TagRecord: return printRecord(RecordView(term), depth);
      case TagExtension: return printExtension(*this, qx_extension(term), depth);
      case TagFSetValue: return setValueOps.print(*this, term);
      case TagConst: return printConst(*this, qx_constObject(term));
      default: *this << "<Unknown Tag: " << (term & TagMask) << '>';
    }
  }

  static TermWord valueOf(TermWord term) { return term ? qx_deref(term) : 0; }

  // Whether a pair starts a proper list that fits into the width, and so prints in brackets.
  bool isShortList(TermWord list) const {
    // Counting down the width also ends the walk on a cyclic list. With width 3, three elements
    // reach nil and print in brackets; a fourth leaves a pair, and the list prints with bars.
    for (int left = width_; left > 0 && qx_isPair(list); --left) list = valueOf(qx_pair(list)->tail);
    return list == atoms::nil;
  }

  bool printsWithBars(TermWord word) const { return qx_isPair(word) && !isShortList(word); }

  bool printsWithHashes(TermWord word) const {
    if (!qx_isTuple(word, atoms::hash)) return false;
    const auto fields = static_cast<int>(qx_record(word)->width());
    return fields >= 2 && fields <= width_;
  }

  void putOperand(TermWord term, int depth, bool needsParentheses) {
    if (needsParentheses) put("(");
    putOff(term, depth);
    if (needsParentheses) put(")");
  }

  void printList(TermWord list, int depth) {
    if (width_ < 1 || depth < 1) return put(",,,|,,,");
    if (isShortList(list)) {
      std::string_view separator = "[";
      for (; qx_isPair(list); list = valueOf(qx_pair(list)->tail)) {
        put(std::exchange(separator, " "));
        putOff(qx_head(list), depth - 1);
      }
      return put("]");
    }
    // With width 2, a list of 1, 2 and 3 prints as 1|2|,,,|,,, here.
    for (int left = width_; left > 0; --left) {
      putOperand(qx_head(list), depth - 1, printsWithBars(valueOf(qx_head(list))));
      put("|");
      const TermWord tail = qx_tail(list);
      list = valueOf(tail);
      // The tail is put off as it was found, not dereferenced: printLevel needs the cell of a
      // variable. It keeps the full depth, as it belongs to the same list.
      if (!qx_isPair(list)) return putOff(tail, depth);
    }
    put(",,,|,,,");
  }

  void printHashTuple(const RecordView& tuple, int depth) {
    for (uint32_t index = 0; index < tuple.width(); ++index) {
      if (index > 0) put("#");
      const TermWord field = valueOf(tuple[index]);
      // Without parentheses, a nested (a#b)#c would read as one tuple of three.
      putOperand(tuple[index], depth - 1, printsWithHashes(field) || printsWithBars(field));
    }
  }

  void printRecord(const RecordView& record, int depth) {
    if (depth >= 1 && printsWithHashes(record.term())) return printHashTuple(record, depth);
    printLiteral(*this, record.label());
    if (depth < 1 || width_ < 1) return put("(,,,)");
    const uint32_t shown = std::min<uint32_t>(record.width(), width_);
    bool positional = true;
    for (uint32_t index = 0; index < shown; ++index) {
      put(index == 0 ? "(" : " ");
      const TermWord feature = record.arity().featureAt(index);
      // Features are left out while they count up from 1. With features 1, 3 and 4 the record
      // prints as f(a 3:b 4:c): after the first gap, each one is written.
      positional = positional && feature == qx_makeSmallInt(static_cast<int>(index + 1));
      if (!positional) {
        // Depth 0 is enough, because literals and integers print the same at any depth.
        putOff(feature, 0);
        put(":");
      }
      putOff(record[index], depth - 1);
    }
    put(shown < record.width() ? " ,,,)" : ")");
  }

  qxostream& out_;
  int width_;
  Printer* outer_;
  std::vector<Item> work_;  // The last is printed next.
  size_t levelStart_ = 0;
};

}  // namespace

void qx_printValue(qxostream& stream, TermWord term, int depth) {
  // Called back from within a level, this returns before the term is printed, and the running
  // printer's width applies. Another stream gets a printer of its own.
  if (&stream == Printer::innermost) return Printer::innermost->putOff(term, depth);
  Printer(stream, config.printWidth).run(term, depth);
}

qxostream& qx_printTerm(TermWord term, qxostream& stream, int depth, int width) {
  // This starts a new printer even when the stream is one itself; the text then passes through the
  // outer printer's put and keeps its order.
  Printer(stream, width < 0 ? config.printWidth : width).run(term, depth < 0 ? config.printDepth : depth);
  return stream;
}

std::string qx_termText(TermWord term, int depth, int width) {
  StringOutStream stream;
  qx_printTerm(term, stream, depth, width);
  return stream.take();
}

size_t qx_termTextSize(TermWord term, int depth, int width) {
  StringOutStream stream;
  // Bypasses qx_printTerm, which would replace negative limits by the configured ones.
  Printer(stream, width).run(term, depth);
  return stream.text().size();
}

const char* qx_termToCString(TermWord term, int depth, int width) {
  static std::string buffer;
  buffer = qx_termText(term, depth, width);
  return buffer.c_str();
}

const char* qx_termToCString(TermWord term) {
  return qx_termToCString(term, config.errorPrintDepth, config.errorPrintWidth);
}
