// The text form of a pickle: a sequence of items, each a letter, a colon and a value. The emulator writes it,
// and pickleasm both reads and writes it. docs/text-pickles.md is the guide.
#pragma once

#include <string>
#include <string_view>

enum class TextItem : char {
  Comment = '#',
  Byte = 'B',
  Number = 'I',
  String = 'S',
  Tag = 'D',
  Instruction = 'O',
  CodeStart = 'C',
  CodeEnd = 'c',
  LabelUse = 'L',
  LabelDefinition = 'l',
  RefUse = 'T',
  RefDefinition = 't',
};

// The letters of the escapes for the character codes 7 to 13, in that order.
inline constexpr std::string_view ControlEscapes = "abtnvfr";
inline constexpr unsigned char FirstControlEscape = 7;

// True for the characters of a string that needs no quotes: Latin-1 letters, digits and the underscore.
bool isTextWordCharacter(unsigned char c);

// One item with the separator that precedes it. The value is quoted where it has to be.
std::string formatTextItem(TextItem item, std::string_view value = {});
