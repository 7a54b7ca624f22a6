// The byte streams that values are marshaled through, and the primitive items of the format. They are
// declared here because extension objects write and read their own data.
//
// A stream is a window [cursor, limit) on a buffer; the virtual operations run only when the window is used
// up. Reading never fails on the spot: past the end, or after any other flaw, the stream is *malformed* and
// answers zeroes. So a reader may read on, but must ask before it trusts a value, and must call `expect`
// before it allocates for a count that it has read.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/pickle_format.h"
#include "common/pickle_text.h"
#include "terms/atoms.h"

class MarshalStream {
 public:
  MarshalStream() = default;
  MarshalStream(const MarshalStream&) = delete;
  MarshalStream& operator=(const MarshalStream&) = delete;
  virtual ~MarshalStream() = default;

  // True for a message to or from another site: what cannot be copied is left to the distribution layer.
  virtual bool allowsVariables() const { return false; }

  // True when the data outlives the process.
  virtual bool isPersistent() const { return false; }

  // False for a stream that only inspects: nothing gets a global name, and no entity is exported.
  virtual bool globalizes() const { return true; }

  // Asked before a variable, given as the reference to its cell, or a constant is written. False when the
  // stream has set it aside as a resource, and nothing is to be written for it.
  virtual bool noteVariable(TermWord /*node*/) { return true; }

  void put(uint8_t byte) {
    if (cursor_ == limit_) [[unlikely]]
      spill();
    *cursor_++ = byte;
  }
  void put(std::string_view bytes);

  uint8_t get() { return cursor_ != limit_ || advance() ? *cursor_++ : 0; }
  void get(std::span<uint8_t> bytes);

  size_t bytesLeft() const { return malformed_ ? 0 : limit_ - cursor_ + bytesAfterWindow(); }

  // Whether that many bytes are still to come. If not, the stream is malformed.
  bool expect(uint64_t count);

  bool isMalformed() const { return malformed_; }
  void setMalformed();

  // The values that could not be written. The stream is no root, so use them before the next collection.
  TermWord nogoods = atoms::nil;

  bool textMode = false;
  int minorVersion = CurrentPickleVersion.minor;  // Of the data being read.

 protected:
  // Writing: the window is full, so open one that is not empty.
  virtual void spill() = 0;

  // Reading: open the next window, which is not empty, or answer false at the end of the data.
  virtual bool refill() { return false; }
  virtual size_t bytesAfterWindow() const { return 0; }

  void setWindow(uint8_t* begin, uint8_t* end) {
    cursor_ = begin;
    limit_ = end;
  }
  uint8_t* cursor() const { return cursor_; }

  // Back to the state of a new stream.
  void resetStream();

 private:
  bool advance();

  uint8_t* cursor_ = nullptr;
  uint8_t* limit_ = nullptr;
  bool malformed_ = false;
};

// Reads bytes that lie in one piece, without copying them. Nothing may be written to it.
class MemoryReadStream : public MarshalStream {
 public:
  explicit MemoryReadStream(std::string_view bytes) {
    auto* begin = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    setWindow(begin, begin + bytes.size());
  }

 private:
  void spill() override;
};

// Writing, in the form that the stream's text flag chooses.

// Nothing in the binary form.
void writeTextItem(TextItem item, std::string_view value, MarshalStream& stream);
inline void writeComment(MarshalStream& stream, std::string_view text) {
  if (stream.textMode) writeTextItem(TextItem::Comment, text, stream);
}

// Index definitions and uses are numbers too, with a letter of their own in the text form.
void writeNumberText(uint32_t number, TextItem item, MarshalStream& stream);
inline void writeNumber(uint32_t number, MarshalStream& stream, TextItem item = TextItem::Number) {
  if (stream.textMode) [[unlikely]]
    return writeNumberText(number, item, stream);
  encodeNumber(number, [&](uint8_t byte) { stream.put(byte); });
}

inline void writeTag(MarshalStream& stream, MarshalTag tag) {
  if (stream.textMode) [[unlikely]]
    return writeTextItem(TextItem::Tag, marshalTagName(tag), stream);
  stream.put(static_cast<uint8_t>(tag));
}

void writeByte(uint8_t byte, MarshalStream& stream);
void writeBytes(std::string_view bytes, MarshalStream& stream);  // One byte item each.
void writeShort(uint16_t number, MarshalStream& stream);
void writeString(std::string_view text, MarshalStream& stream);
void writeFloat(double number, MarshalStream& stream);

// Reading, which knows the binary form only.

inline uint8_t readByte(MarshalStream& stream) { return stream.get(); }

// Any byte: it need not be one of the enumerators.
inline MarshalTag readTag(MarshalStream& stream) { return MarshalTag{stream.get()}; }

inline uint32_t readNumber(MarshalStream& stream) {
  const std::optional<uint32_t> number = decodeNumber([&] { return stream.get(); });
  if (!number) stream.setMalformed();
  return number.value_or(0);
}

uint16_t readShort(MarshalStream& stream);
double readFloat(MarshalStream& stream);
std::string readString(MarshalStream& stream);
std::string readVersion(MarshalStream& stream);  // A string whose length is one byte.
