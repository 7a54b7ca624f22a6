// A reading position in a text, with the few moves that the readers of rule files need.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qxflex {

inline constexpr int EndOfText = -1;

inline bool isBlank(int c) { return c == ' ' || c == '\t'; }
inline bool endsLine(int c) { return c == '\n' || c == EndOfText; }
inline bool endsWord(int c) { return isBlank(c) || endsLine(c); }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
inline bool startsName(int c) { return std::isalpha(c) || c == '_'; }
inline bool continuesName(int c) { return startsName(c) || isDigit(c) || c == '-'; }

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  size_t offset() const { return offset_; }
  bool atEnd() const { return offset_ == text_.size(); }
  bool at(std::string_view prefix) const { return rest().starts_with(prefix); }
  std::string_view rest() const { return text_.substr(offset_); }
  std::string_view since(size_t start) const { return text_.substr(start, offset_ - start); }

  // A character from 0 to 255, or EndOfText.
  int peek(size_t ahead = 0) const {
    return offset_ + ahead < text_.size() ? static_cast<unsigned char>(text_[offset_ + ahead]) : EndOfText;
  }

  void skip(size_t count) { offset_ += std::min(count, text_.size() - offset_); }

  int take() {
    const int c = peek();
    skip(1);
    return c;
  }

  bool take(std::string_view prefix) {
    if (!at(prefix)) return false;
    skip(prefix.size());
    return true;
  }

  template <typename Predicate>
  std::string_view takeWhile(Predicate wanted) {
    const size_t start = offset_;
    while (!atEnd() && wanted(peek())) ++offset_;
    return since(start);
  }

  // Moves behind the next `mark`, or to the end of the text when there is none.
  bool skipPast(std::string_view mark) {
    skip(rest().find(mark));
    return take(mark);
  }

  void skipBlanks() { takeWhile(isBlank); }

  std::string_view takeName() { return startsName(peek()) ? takeWhile(continuesName) : std::string_view(); }

  std::string_view takeWord() {
    return takeWhile([](int c) { return !endsWord(c); });
  }

  // The rest of the line without its newline, which is skipped too.
  std::string_view takeLine() {
    const std::string_view line = takeWhile([](int c) { return c != '\n'; });
    skip(1);
    return line;
  }

 private:
  std::string_view text_;
  size_t offset_ = 0;
};

}  // namespace qxflex
