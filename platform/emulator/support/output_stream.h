// The streams through which the machine writes text: to the standard descriptors or into a string.
#pragma once

#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>

class qxostream {
 public:
  virtual ~qxostream() = default;
  virtual void put(std::string_view text) = 0;

  qxostream& putLong(long value);
  qxostream& putDouble(double value);  // As "%g".
  qxostream& putPointer(const void* pointer);

  qxostream& operator<<(std::string_view text) {
    put(text);
    return *this;
  }
  qxostream& operator<<(char character) { return *this << std::string_view(&character, 1); }
  qxostream& operator<<(std::integral auto value) { return putLong(value); }
  qxostream& operator<<(qxostream& (*manipulator)(qxostream&)) { return manipulator(*this); }
};

inline qxostream& endl(qxostream& stream) { return stream << '\n'; }
inline qxostream& ends(qxostream& stream) { return stream << '\0'; }
inline qxostream& flush(qxostream& stream) { return stream; }

class StringOutStream final : public qxostream {
 public:
  void put(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// The standard output. It writes at once; a failed write is reported, and the stream carries on.
qxostream& standardOutput();
