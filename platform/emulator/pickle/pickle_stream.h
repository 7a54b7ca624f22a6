// The stream that holds a whole pickle body in a chain of blocks, and the pool that recycles both. A stream
// is used once: either written and then drained, or filled and then read.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "terms/marshal_stream.h"

struct ByteBlock {
  static constexpr size_t Capacity = 2048;

  uint8_t bytes[Capacity];
  ByteBlock* next = nullptr;
};

class PickleStream final : public MarshalStream {
 public:
  ~PickleStream() override { reset(); }

  bool isPersistent() const override { return true; }
  bool noteVariable(TermWord node) override;

  // Gives the blocks back and becomes a new stream.
  void reset();

  // Ends writing, and filling.
  void endWrite();

  // Appends bytes from `read(room)`, which answers how many it stored, until it leaves room. False when it
  // answers nothing.
  template <class Read>
  bool fill(Read read) {
    for (size_t count = ByteBlock::Capacity; count == ByteBlock::Capacity;) {
      spill();
      const std::optional<size_t> stored = read(std::span(last_->bytes));
      if (!stored) return false;
      count = *stored;
      setWindow(last_->bytes + count, std::end(last_->bytes));
    }
    endWrite();
    return true;
  }

  // These three apply once writing has ended, and before anything is read.
  size_t size() const { return unread_; }
  uint32_t checksum() const;

  // Hands each block's bytes to `take`, until that answers false.
  template <class Take>
  bool forEachPiece(Take take) const {
    size_t left = unread_;
    for (const ByteBlock* block = first_; left > 0; block = block->next) {
      const std::span piece(block->bytes, std::min(left, ByteBlock::Capacity));
      if (!take(piece)) return false;
      left -= piece.size();
    }
    return true;
  }

  // The variables and stateful entities that were met. As with the nogoods, the stream is no root.
  TermWord resources = atoms::nil;

 private:
  void spill() override;
  bool refill() override;
  size_t bytesAfterWindow() const override { return unread_; }
  void releaseFirstBlock();

  ByteBlock* first_ = nullptr;
  ByteBlock* last_ = nullptr;
  size_t unread_ = 0;  // While writing, the room of all blocks.
  bool reading_ = false;
};

class ByteBlockPool {
 public:
  static constexpr size_t MaxSpareBlocks = 100;
  static constexpr size_t MaxSpareStreams = 40;

  struct ReleaseStream {
    void operator()(PickleStream* stream) const;
  };
  using Stream = std::unique_ptr<PickleStream, ReleaseStream>;

  static Stream getStream();
  static ByteBlock* getBlock();
  static void putBlock(ByteBlock* block);
};
