// The pickle assembler: reads the text form of a pickle into items, and writes items in either form.
//
// It knows instruction sizes, so that it can resolve labels, but nothing of the grammar of terms: whether the
// items make a value is for the emulator to say when it loads them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/pickle_text.h"

struct PickleItem {
  TextItem kind;
  // What the binary form holds: the byte, number, tag, opcode, index, code size or label distance.
  uint32_t value = 0;
  // The string, the comment, or the name of the tag, instruction or label.
  std::string text{};
};

// What the reader throws. Lines count from 1 and columns from 0.
struct AsmError {
  int line;
  int column;
  std::string message;
};

// The items that follow the version item, with labels resolved and those that nothing uses left out.
std::vector<PickleItem> readPickleText(std::string_view text);

// A whole pickle file, marker included, or its text form. Either begins with the current version.
enum class PickleForm { Binary, Text };
std::string writePickleItems(std::span<const PickleItem> items, PickleForm form);
