/*
 * Moves bytes through a stream's window and composes the primitive items from them. Copying goes
 * piece by piece, with spill or advance opening the next window when one is used up. A failed
 * refill marks the stream malformed and empties its window, which is what makes all later reads
 * answer zeroes.
 */
#include "terms/marshal_stream.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

std::string readText(size_t length, MarshalStream& stream) {
  // The length comes from the data, so it is checked before a string of that size is allocated.
  if (!stream.expect(length)) return {};
  std::string text(length, '\0');
  stream.get({reinterpret_cast<uint8_t*>(text.data()), length});
  return text;
}

}  // namespace

void MarshalStream::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (cursor_ == limit_) spill();
    const size_t count = std::min<size_t>(bytes.size(), limit_ - cursor_);
    cursor_ = std::copy_n(bytes.data(), count, cursor_);
    bytes.remove_prefix(count);
  }
}

void MarshalStream::get(std::span<uint8_t> bytes) {
  while (!bytes.empty() && (cursor_ != limit_ || advance())) {
    const size_t count = std::min<size_t>(bytes.size(), limit_ - cursor_);
    std::copy_n(cursor_, count, bytes.data());
    cursor_ += count;
    bytes = bytes.subspan(count);
  }
  // By now the span covers just the part that got no data.
  std::ranges::fill(bytes, 0);
}

bool MarshalStream::advance() {
  if (!malformed_ && !refill()) setMalformed();
  return !malformed_;
}

bool MarshalStream::expect(uint64_t count) {
  // The first comparison spares the virtual call behind bytesLeft when the window alone holds
  // enough.
  if (count > static_cast<size_t>(limit_ - cursor_) && count > bytesLeft()) setMalformed();
  return !malformed_;
}

void MarshalStream::setMalformed() {
  malformed_ = true;
  // With an empty window the inline get must go through advance, which answers false once the flag
  // is set, so no further window is opened.
  limit_ = cursor_;
}

void MarshalStream::resetStream() {
  nogoods = atoms::nil;
  textMode = malformed_ = false;
  minorVersion = CurrentPickleVersion.minor;
  setWindow(nullptr, nullptr);
}

void MemoryReadStream::spill() { std::abort(); }

void writeTextItem(TextItem item, std::string_view value, MarshalStream& stream) {
  if (stream.textMode) stream.put(formatTextItem(item, value));
}

void writeNumberText(uint32_t number, TextItem item, MarshalStream& stream) {
  writeTextItem(item, std::to_string(number), stream);
}

void writeByte(uint8_t byte, MarshalStream& stream) {
  stream.textMode ? writeNumberText(byte, TextItem::Byte, stream) : stream.put(byte);
}

void writeBytes(std::string_view bytes, MarshalStream& stream) {
  if (!stream.textMode) return stream.put(bytes);
  for (const char byte : bytes) writeByte(byte, stream);
}

// The low byte goes first: 0x1234 is written as 0x34, 0x12.
void writeShort(uint16_t number, MarshalStream& stream) {
  writeByte(static_cast<uint8_t>(number), stream);
  writeByte(number >> 8, stream);
}

void writeString(std::string_view text, MarshalStream& stream) {
  if (stream.textMode) return writeTextItem(TextItem::String, text, stream);
  writeNumber(text.size(), stream);
  stream.put(text);
}

void writeFloat(double number, MarshalStream& stream) {
  const auto bits = std::bit_cast<uint64_t>(number);
  writeNumber(static_cast<uint32_t>(bits), stream);
  writeNumber(bits >> 32, stream);
}

uint16_t readShort(MarshalStream& stream) {
  // The low byte needs a statement of its own, since the operands of | may be evaluated in either
  // order. The same holds for the halves in readFloat.
  const uint8_t low = stream.get();
  return low | stream.get() << 8;
}

double readFloat(MarshalStream& stream) {
  const uint64_t low = readNumber(stream);
  return std::bit_cast<double>(low | uint64_t{readNumber(stream)} << 32);
}

std::string readString(MarshalStream& stream) { return readText(readNumber(stream), stream); }

std::string readVersion(MarshalStream& stream) { return readText(stream.get(), stream); }
