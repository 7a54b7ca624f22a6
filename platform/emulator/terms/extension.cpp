// Here too are the functions of the C interface that the inline defaults of QX_Extension call, since
// anything that uses an extension may come to refer to them.

#include "terms/extension.h"

#include <cstring>
#include <unordered_map>

#include "terms/record.h"

namespace {

constexpr unsigned FirstUniqueId = 7;

std::unordered_map<int, QX_ExtensionReader> readers;

// Native modules keep doubles and pointers in heap chunks.
uint8_t* allocateBytes(size_t size) { return static_cast<uint8_t*>(qx_heapAllocAligned(size)); }

}  // namespace

ByteData::ByteData(size_t size) : data_(allocateBytes(size)), size_(size) { std::memset(data(), 0, size); }

ByteData::ByteData(const ByteData& original)
    : QX_Extension(original), data_(allocateBytes(original.size_)), size_(original.size_) {
  std::memcpy(data(), original.data(), size_);
}

TermWord QX_atom(const char* printName) { return qx_atomFromString(printName); }

TermWord QX_pair2(TermWord first, TermWord second) { return qx_makeHashPair(first, second); }

void* _QX_new_QX_Extension(size_t size) { return qx_heapAllocAligned(size); }

Board* _QX_currentBoard() { return qx_currentBoard(); }

unsigned qx_newUniqueId() {
  static unsigned next = FirstUniqueId;
  if (next == 0) QX_error("qx_newUniqueId: counter overflow");
  return next++;
}

void qx_registerExtension(int kindId, QX_ExtensionReader reader) { readers[kindId] = reader; }

bool qx_hasExtensionReader(int kindId) {
  const auto found = readers.find(kindId);
  return found != readers.end() && found->second;
}

TermWord qx_extension_unmarshal(int kindId, MarshalStream* stream) {
  return qx_hasExtensionReader(kindId) ? readers[kindId](stream) : 0;
}
