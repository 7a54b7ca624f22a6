// The term store alone, without a machine.
#pragma once

#include <gtest/gtest.h>

#include "terms/list.h"
#include "terms/printer.h"
#include "terms/record.h"

class TermStoreTest : public testing::Test {
 protected:
  // Runs anew for each test and empties the heap, so a term must not be kept in a static variable
  // from one test to the next.
  TermStoreTest() {
    initBigIntMemory();
    qx_heapReleaseChunks(qx_heapInit(), 0);
    initAtomCache();
  }

  static TermWord atom(const char* text) { return qx_atomFromString(text); }
  static TermWord integer(long value) { return qx_intFromLong(value); }
};
