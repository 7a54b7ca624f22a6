#include "pickle/pickle_stream.h"

#include <utility>

#include "common/crc32.h"
#include "machine/variable.h"
#include "support/config.h"
#include "terms/const_object.h"

namespace {

// Keeps up to `Capacity` objects for reuse.
template <class T, size_t Capacity>
class Spares {
 public:
  T* take() { return count_ > 0 ? spares_[--count_] : new T; }
  void give(T* object) {
    if (count_ == Capacity) {
      delete object;
    } else {
      spares_[count_++] = object;
    }
  }

 private:
  T* spares_[Capacity] = {};
  size_t count_ = 0;
};

Spares<ByteBlock, ByteBlockPool::MaxSpareBlocks> spareBlocks;
Spares<PickleStream, ByteBlockPool::MaxSpareStreams> spareStreams;

// A resource would be meaningful in a message, but cannot be kept in a file.
bool isResource(TermWord node) {
  const TermWord word = qx_deref(node);
  if (qx_isVarWord(word))
    return qx_varStatus(word) == VarStatus::Free || qx_varStatus(word) == VarStatus::Future;
  switch (qx_constObject(word)->kind()) {
    case ConstKind::Port: return true;
    case ConstKind::Object:
    case ConstKind::Lock:
    case ConstKind::Cell:
    // The distribution layer writes no reference to a stream that outlives the process, so a resource
    // written as an entity would leave only its index behind, in a pickle that no one could load.
    case ConstKind::Resource: return !config.kelmirMinimal;
    default: return false;
  }
}

}  // namespace

ByteBlockPool::Stream ByteBlockPool::getStream() {
  Stream stream(spareStreams.take());
  stream->reset();
  return stream;
}

void ByteBlockPool::ReleaseStream::operator()(PickleStream* stream) const {
  stream->reset();
  spareStreams.give(stream);
}

ByteBlock* ByteBlockPool::getBlock() {
  ByteBlock* block = spareBlocks.take();
  block->next = nullptr;
  return block;
}

void ByteBlockPool::putBlock(ByteBlock* block) { spareBlocks.give(block); }

bool PickleStream::noteVariable(TermWord node) {
  if (!isResource(node)) return true;
  resources = qx_makePair(node, resources);
  return false;
}

void PickleStream::reset() {
  while (first_) releaseFirstBlock();
  resetStream();
  resources = atoms::nil;
  unread_ = 0;
  reading_ = false;
}

void PickleStream::releaseFirstBlock() {
  ByteBlockPool::putBlock(std::exchange(first_, first_->next));
  if (!first_) last_ = nullptr;
}

void PickleStream::spill() {
  ByteBlock* block = ByteBlockPool::getBlock();
  (last_ ? last_->next : first_) = block;
  last_ = block;
  unread_ += ByteBlock::Capacity;
  setWindow(block->bytes, std::end(block->bytes));
}

void PickleStream::endWrite() {
  if (last_) unread_ -= std::end(last_->bytes) - cursor();
  setWindow(nullptr, nullptr);
}

bool PickleStream::refill() {
  if (unread_ == 0) return false;
  if (std::exchange(reading_, true)) releaseFirstBlock();
  const size_t count = std::min(unread_, ByteBlock::Capacity);
  unread_ -= count;
  setWindow(first_->bytes, first_->bytes + count);
  return true;
}

uint32_t PickleStream::checksum() const {
  uint32_t crc = 0;
  forEachPiece([&](std::span<const uint8_t> piece) {
    crc = crc32Update(crc, piece.data(), piece.size());
    return true;
  });
  return crc;
}
