// Heap chunks: blocks of bytes that only C code can look into. They move with every collection.

#include "terms/extension.h"
#include "terms/record.h"

namespace {

// Keeps a block of raw bytes as an extension term, which C code makes, measures and opens through
// the functions at the end. Both getters pass through heapChunk, which checks the type and warns.
// Since copyForGc makes a new object, a data pointer must be fetched again after a collection.
class HeapChunk final : public ByteData {
 public:
  static constexpr ExtensionKind Kind = HeapChunkKind;

  explicit HeapChunk(size_t size) : ByteData(size) {}

  int kindId() const override { return Kind; }
  HeapChunk* copyForGc() override { return new HeapChunk(*this); }
  TermWord typeAtom() const override { return qx_atomFromString("heapChunk"); }
  TermWord printTerm(int /*depth*/) override {
    return qx_makeTuple(atoms::hash,
                        {qx_atomFromString("<HeapChunk "), qx_intFromUnsignedLong(sizeInBytes()),
                         qx_atomFromString(" @"), qx_intFromLong(toWord(this)), qx_atomFromString(">")});
  }
};

HeapChunk* heapChunk(TermWord term, const char* function) {
  HeapChunk* chunk = qx_asExtension<HeapChunk>(qx_deref(term));
  if (!chunk) QX_warning("Heap chunk expected in %s. Got 0x%x. Result undetermined.\n", function, term);
  return chunk;
}

}  // namespace

// A negative size becomes 0 first, since -1 converted to size_t would be the largest size there
// is.
TermWord QX_makeHeapChunk(int size) { return qx_makeExtension(new HeapChunk(size < 0 ? 0 : size)); }

int QX_getHeapChunkSize(TermWord term) {
  const HeapChunk* chunk = heapChunk(term, "QX_getHeapChunkSize");
  // An empty chunk also gives 0.
  return chunk ? static_cast<int>(chunk->sizeInBytes()) : 0;
}

char* QX_getHeapChunkData(TermWord term) {
  const HeapChunk* chunk = heapChunk(term, "QX_getHeapChunk");
  return chunk ? reinterpret_cast<char*>(chunk->data()) : nullptr;
}
