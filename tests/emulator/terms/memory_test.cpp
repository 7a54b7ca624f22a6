/*
 * Checks how the heap hands out, recycles and pools its memory, and how the allocator of
 * non-moving blocks reuses and clears its own. The tests work on the process-wide heap and config,
 * so what one of them changes in config it has to restore. Cases that fill the arena run under
 * EXPECT_EXIT in a child process, which keeps the exhausted arena away from the tests that follow.
 */
#include <cstdlib>
#include <cstring>

#include "memory/low_allocator.h"
#include "support/config.h"
#include "tests/emulator/terms/term_store.h"

namespace {

using Memory = TermStoreTest;

TEST_F(Memory, APairTakesEightBytesAndAFloatIsAligned) {
  // The top falls as blocks are taken, hence the old top minus the new one.
  const intptr_t top = heap.top;
  qx_makePair(atoms::nil, atoms::nil);
  EXPECT_EQ(top - heap.top, 8);
  qx_makeVariable();
  EXPECT_EQ(toWord(qx_untag<double>(qx_makeFloat(1.5), TagFloat)) % 8, 0u);
}

TEST_F(Memory, AFullArenaOrAnAbsurdRequestEndsTheProcess) {
  const auto exhausted = testing::ExitedWithCode(1);
  // Cut to 32 bits, the second size would be 0, and the third is so close to the limit that adding
  // 4 wraps it to 0. Both have to be refused before such arithmetic makes them look small.
  for (const size_t size : {ArenaEnd - 4, size_t{1} << 32, SIZE_MAX - 3}) {
    EXPECT_EXIT(qx_heapAlloc(size), exhausted, "Virtual memory exceeded") << size;
    EXPECT_EXIT(qx_heapAllocAligned(size), exhausted, "Virtual memory exceeded") << size;
  }
  const auto fill = [] {
    for (;;) qx_heapAlloc(HeapChunkSize / 2);
  };
  EXPECT_EXIT(fill(), exhausted, "Virtual memory exceeded");
}

TEST_F(Memory, ALargeBlockIsCutIntoPiecesOfARotatingSize) {
  qx_freeListFree(qx_heapAlloc(100), 100);
  EXPECT_EQ(qx_freeListMemory(), 96u);  // Twelve of 8.
  qx_freeListFree(qx_heapAlloc(72), 72);
  EXPECT_EQ(qx_freeListMemory(), 96u + 60);  // Five of 12.
  // One piece of 12 leaves its list and the pieces of 8 stay as they are: 60 - 12 = 48.
  qx_freeListAlloc(12);
  EXPECT_EQ(qx_freeListMemory(), 96u + 48);
}

TEST_F(Memory, TheMaximumMovesOnceThePermittedExcessIsPassed) {
  config.gcMaxKb = 1024;
  qx_heapRefill(0);
  EXPECT_EQ(config.gcMaxKb, 1024);
  qx_heapRefill(0);
  EXPECT_EQ(config.gcMaxKb, 1536 * 3 / 2);
  // The configuration outlives the test, so the raised maximum must not stay behind.
  config.setDefaults();
}

TEST_F(Memory, AMarkOrdersByAllocationAlsoAcrossChunks) {
  const void* before = qx_heapAlloc(4);
  const HeapMark mark = HeapMark::now();
  const void* after = qx_heapAlloc(4);
  const void* inLaterChunk = qx_heapAlloc(HeapChunkSize);
  EXPECT_FALSE(mark.precedes(before));
  EXPECT_TRUE(mark.precedes(after));
  EXPECT_TRUE(mark.precedes(inLaterChunk));
  EXPECT_FALSE(HeapMark::now().precedes(after));
}

// Chunks released beyond what is kept stay pooled, their pages lent to the system; a block too large for the
// rest of the arena, on the heap or off it, has them given back to make room.
TEST_F(Memory, ChunksLentToTheSystemMakeRoomForALargeBlock) {
  // The unary plus turns each lambda into a plain function pointer, which gives both entries of
  // the list one type.
  for (void (*const askForHalf)() : {+[] { qx_heapAlloc(ArenaEnd / 2); }, +[] { lowAlloc(ArenaEnd / 2); }}) {
    const auto fillReleaseAndAsk = [&] {
      while (qx_heapBytes() < ArenaEnd / 4 * 3) qx_heapRefill(0);
      // With three quarters of the arena in use a half cannot fit, so exit code 0 is reached only
      // if released chunks made room.
      qx_heapReleaseChunks(qx_heapInit(), 0);
      askForHalf();
      std::exit(0);
    };
    EXPECT_EXIT(fillReleaseAndAsk(), testing::ExitedWithCode(0), "");
  }
}

TEST_F(Memory, NonMovingBlocksAreAlignedReusedAndZero) {
  for (const size_t size : {1, 24, 300, 40'000}) {
    auto* block = static_cast<char*>(lowAlloc(size));
    EXPECT_EQ(toWord(block) % 8, 0u);
    // The block is dirtied before it is freed, so the zeros found after its reuse must come from
    // the allocator.
    std::memset(block, 0xff, size);
    lowFree(block, size);
    ASSERT_EQ(lowAlloc(size), block);
    EXPECT_EQ(std::string(block, size), std::string(size, '\0'));
  }
}

}  // namespace
