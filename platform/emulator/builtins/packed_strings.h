// Bit strings and byte strings: immutable runs of bits or bytes that compare by content and can be pickled.
#pragma once

#include "machine/exception.h"
#include "terms/extension.h"

class PackedString : public ByteData {
 public:
  // In bits or in bytes.
  int width() const { return width_; }
  bool covers(int index) const { return index >= 0 && index < width_; }
  TermWord term() const { return qx_makeExtension(this); }

  bool isChunk() const override { return false; }
  bool equals(TermWord other) override;
  bool marshal(MarshalStream* stream) override;

 protected:
  PackedString(int width, size_t size) : ByteData(size), width_(width) {}

 private:
  int width_;
};

// Bit i is bit i mod 8 of byte i / 8. The bits beyond the width are always clear, so whole bytes compare.
class BitString final : public PackedString {
 public:
  static constexpr ExtensionKind Kind = BitStringKind;
  static size_t sizeFor(size_t width) { return (width + 7) / 8; }

  explicit BitString(int width) : PackedString(width, sizeFor(width)) {}

  int kindId() const override { return Kind; }
  BitString* copyForGc() override { return new BitString(*this); }
  TermWord typeAtom() const override { return qx_atomFromString("bitString"); }
  TermWord printTerm(int depth) override;

  bool get(int index) const { return (data()[index / 8] >> index % 8 & 1) != 0; }

  // These two are for a string that no program has seen yet.
  void put(int index, bool on);
  void clearPadding();
};

class ByteString final : public PackedString {
 public:
  static constexpr ExtensionKind Kind = ByteStringKind;
  static size_t sizeFor(size_t width) { return width; }

  explicit ByteString(int width) : PackedString(width, width) {}

  int kindId() const override { return Kind; }
  ByteString* copyForGc() override { return new ByteString(*this); }
  TermWord typeAtom() const override { return qx_atomFromString("byteString"); }
  TermWord printTerm(int depth) override;
};

// Of the one text followed by the other.
TermWord makeByteString(std::string_view bytes, std::string_view more = {});

// Start-up calls both, so that the unmarshaler knows the two kinds.
void registerBitStringReader();
void registerByteStringReader();

BuiltinStatus raiseIndexOutOfBound(const char* builtin, std::same_as<TermWord> auto... arguments) {
  return raiseException(atoms::system, atoms::kernel, builtin,
                        {qx_atomFromString("indexOutOfBound"), arguments...});
}
