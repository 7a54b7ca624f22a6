// Extension objects as terms. Their base class is part of the public interface.
#pragma once

#include <string_view>

#include "include/qx.h"
#include "terms/tagged.h"

// The kind ids of the emulator's own extensions. Pickles hold them.
enum ExtensionKind : int {
  BitArrayKind = 1,
  BitStringKind = 2,
  ByteStringKind = 3,
  ThreadValueKind = 4,
  HeapChunkKind = 5,
};

inline TermWord qx_makeExtension(const QX_Extension* object) { return qx_makeTagged(object, TagExtension); }
inline QX_Extension* qx_extension(TermWord word) { return qx_untag<QX_Extension>(word, TagExtension); }
inline bool qx_extensionIsChunk(TermWord word) { return qx_extension(word)->isChunk(); }

// Whether qx_registerExtension has given the kind a reader.
bool qx_hasExtensionReader(int kindId);

inline bool qx_isExtension(TermWord word, ExtensionKind kind) {
  return qx_isExtension(word) && qx_extension(word)->kindId() == kind;
}

// The object of this class that a dereferenced word stands for, or null when it is anything else.
template <class T>
T* qx_asExtension(TermWord word) {
  return qx_isExtension(word, T::Kind) ? static_cast<T*>(qx_extension(word)) : nullptr;
}

// What bit strings, byte strings and heap chunks share: an 8-aligned run of bytes on the heap. It is declared
// here because a byte string is a virtual string.
class ByteData : public QX_Extension {
 public:
  uint8_t* data() const { return data_; }
  size_t sizeInBytes() const { return size_; }
  std::string_view bytes() const { return {reinterpret_cast<const char*>(data()), size_}; }

 protected:
  // The bytes start as zeroes. A copy gets bytes of its own.
  explicit ByteData(size_t size);
  ByteData(const ByteData& original);

 private:
  Low<uint8_t> data_;
  uint32_t size_;
};
