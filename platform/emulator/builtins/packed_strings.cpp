/*
 * Compares, prints, pickles and unpickles bit strings and byte strings, and offers them to native
 * code through plain functions. Both kinds share one format, the width followed by the bytes,
 * which marshal writes and readPackedString reads. The readers must be registered before a pickle
 * with such a string is loaded.
 */
#include "builtins/packed_strings.h"

#include <algorithm>

#include "terms/marshal_stream.h"
#include "terms/record.h"

namespace {

TermWord quoted(const char* opening, TermWord contents) {
  return qx_makeTuple(atoms::hash, {qx_atomFromString(opening), contents, qx_atomFromString("\">")});
}

// The bytes come from outside, so the width is believed only when that much data follows.
template <class String>
TermWord readPackedString(MarshalStream* stream) {
  const uint32_t width = readNumber(*stream);
  // The width is kept as an int, so a larger one is refused. Marking the stream does not leave the
  // function; the next line does.
  if (width > INT32_MAX) stream->setMalformed();
  if (!stream->expect(String::sizeFor(width)) || stream->isMalformed()) return 0;
  auto* string = new String(static_cast<int>(width));
  stream->get({string->data(), string->sizeInBytes()});
  // Incoming padding bits may be set, and equals would then tell equal strings apart.
  if constexpr (String::Kind == BitStringKind) string->clearPadding();
  return string->term();
}

}  // namespace

bool PackedString::equals(TermWord other) {
  if (qx_extension(other)->kindId() != kindId()) return false;
  const auto* string = static_cast<PackedString*>(qx_extension(other));
  // The width matters besides the bytes: strings of 9 and 10 bits both take two bytes, which may
  // be the same.
  return string->width_ == width_ && string->bytes() == bytes();
}

bool PackedString::marshal(MarshalStream* stream) {
  writeNumber(width_, *stream);
  writeBytes(bytes(), *stream);
  return true;
}

TermWord BitString::printTerm(int /*depth*/) {
  auto* digits = new ByteString(width());
  for (int index = 0; index < width(); ++index) digits->data()[index] = get(index) ? '1' : '0';
  return quoted("<BitString \"", digits->term());
}

void BitString::put(int index, bool on) {
  // Index 10 gives byte 1 and mask 4. The index must be below the width.
  const uint8_t mask = 1 << index % 8;
  on ? data()[index / 8] |= mask : data()[index / 8] &= ~mask;
}

void BitString::clearPadding() {
  // With a width of 10 the mask is 3, which keeps bits 0 and 1 of byte 1. A multiple of 8 has no
  // partly used byte, and the index would lie past the end.
  if (width() % 8 != 0) data()[width() / 8] &= (1 << width() % 8) - 1;
}

TermWord ByteString::printTerm(int /*depth*/) { return quoted("<ByteString \"", term()); }

TermWord makeByteString(std::string_view bytes, std::string_view more) {
  auto* string = new ByteString(static_cast<int>(bytes.size() + more.size()));
  // The first copy returns where it stopped, and the second text starts there.
  std::ranges::copy(more, std::ranges::copy(bytes, string->data()).out);
  return string->term();
}

void registerBitStringReader() { qx_registerExtension(BitStringKind, readPackedString<BitString>); }
void registerByteStringReader() { qx_registerExtension(ByteStringKind, readPackedString<ByteString>); }

TermWord QX_mkByteString(const char* bytes, int length) {
  // A negative length counts as 0 and gives an empty string.
  return makeByteString({bytes, static_cast<size_t>(std::max(length, 0))});
}

QX_Extension* QX_getBitString(TermWord term) { return qx_asExtension<BitString>(qx_deref(term)); }

int QX_BitStringGet(QX_Extension* bitString, int index) {
  return static_cast<BitString*>(bitString)->get(index);
}
