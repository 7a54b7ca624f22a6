/*
 * Tests the pickle assembler as a library and as a program. Most cases pass text through
 * assemble(), which reads it into items and writes these in binary or text form. bytesOf() and the
 * error cases put a valid version first, so that what they see comes from the items alone.
 */
#include "pickleasm/pickleasm.h"

#include <gtest/gtest.h>

#include "common/crc32.h"
#include "tests/support/host/child_process.h"

using namespace std::string_literals;

namespace {

const std::string Version = "S:'1#5' ";

std::string assemble(const std::string& text, PickleForm form = PickleForm::Binary) {
  return writePickleItems(readPickleText(text), form);
}

// The bytes after the marker and the version.
std::string bytesOf(const std::string& items) { return assemble(Version + items).substr(11); }

// The usual CRC-32 inverts the start value and the result, and gives cbf43926 for "123456789".
// Without inversions a result can serve as the start value for the next piece, and an empty piece
// changes nothing.
TEST(Crc32, HasNoInversionsAndContinues) {
  EXPECT_EQ(crc32Update(0, "abc"), 0xCA6598D0u);
  EXPECT_EQ(crc32Update(0, "123456789"), 0x2DFD2D88u);
  EXPECT_EQ(crc32Update(crc32Update(0, "1234"), "56789"), 0x2DFD2D88u);
  EXPECT_EQ(crc32Update(77, {}), 77u);
}

TEST(Pickleasm, WritesTheMarkerAndTheCurrentVersion) {
  // Three marker bytes, four that vary with the content, then the length 3 and the version: the 11
  // bytes that bytesOf() cuts off. An older version is accepted but written as the current one.
  EXPECT_EQ(assemble("S:'1#5'"), "\2\2\2\x0B\x93\x06\xDF\0031#5");
  EXPECT_EQ(assemble("X:'1#1' D:ATOM t:0 S:a"), "\2\2\2\xB3\x1E\xAE\xC4\0031#5\4\0\1a"s);
}

TEST(Pickleasm, EncodesItems) {
  // Numbers go in groups of seven bits, lowest first, so 128 gives 80 01, and -1 is written as
  // 4294967295. B keeps the low byte: 257 gives 1. A second t:a takes a new number, 2, to which
  // T:a then refers.
  const std::pair<std::string, std::string> cases[] = {
      {"I:0 I:127 I:128 I: 16384", "\0\x7F\x80\1\x80\x80\1"s},
      {"I:4294967295 I:-1", "\xFF\xFF\xFF\xFF\x0F\xFF\xFF\xFF\xFF\x0F"},
      {"B:257 # a comment D:ATOM\nB=2 #:last", "\1\2"},
      {"S:'' S:\xFF\xC0_9 S:'\\101\\x42\\n\\'\\\\\\&'", "\0\4\xFF\xC0_9\6AB\n'\\&"s},
      {"D:EOF D:'LAZY MAN!' O:return", "\x2A\x27\x94"},
      {"t:a t:b t:a T:a T:b", "\0\1\2\2\1"s},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(bytesOf(text), bytes) << text;
}

// Offsets count words from the instruction that holds the label. The outer end is at word 7, so
// the test at word 1 gets 6; the branch at word 5 gets -5 for top, written as fb ff ff ff 0f. The
// inner branch leads to itself and gets 0.
TEST(Pickleasm, ResolvesLabelsWithinTheirOwnBlock) {
  // The test is at word 1 and four words long. Its else label follows a whole inner block with a label of the
  // same name, and must still count from the test.
  EXPECT_EQ(
      bytesOf("C: l:top O:skip O:testLiteralX C: O:skip O:skip l:end O:branch L:end O:endOfFile c: L:end "
              "O:branch L:top l:end O:endOfFile c:"),
      "\x1C\1\x9F\x10\1\1\x87\0\0\6\x87\xFB\xFF\xFF\xFF\x0F\0"s);
}

// Shared nodes get numbers, needless quotes go, escapes become octal, and a label that nothing
// refers to disappears.
TEST(Pickleasm, TextModeNormalisesAndReadsBack) {
  EXPECT_EQ(
      assemble("S:'1#2' # hi\nt:x T:x B:256 S:'w' S:'a b\\001\\x9f\\t' D:'LAZY MAN!' "
               "C: l:unused l:used O:branch L:used c:",
               PickleForm::Text),
      " S:'1#5' #:hi\n t:0 T:0 B:0 S:w S:'a b\\001\\237\\t' D:'LAZY MAN!' C:\nl:used\nO:branch L:used c:");

  std::string everyByte;
  // Starts at 1 because a null byte is not allowed in a string.
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  const PickleItem item{TextItem::String, 0, everyByte};
  EXPECT_EQ(readPickleText(writePickleItems({&item, 1}, PickleForm::Text)).at(0).text, everyByte);
}

std::string errorOf(const std::string& text) {
  try {
    assemble(text);
  } catch (const AsmError& error) {
    return error.message;
  }
  return "accepted";
}

TEST(Pickleasm, RefusesBadInput) {
  EXPECT_EQ(errorOf(""), "string expected");
  // The last number is 2 to the power of 32 plus 5, which would pass as 5 if it wrapped around.
  for (const std::string version : {"abc", "1#0", "1#6", "2#1", "1#", "1#4294967301"}) {
    EXPECT_EQ(errorOf("S:'" + version + "'"), "Version too new. Got: '" + version + "', expected: '1#5'.\n");
  }
  // Octal 400 is 256, one more than a byte holds. A shared node must be defined before its use,
  // and an inner block does not see the labels of the outer one.
  const std::pair<std::string, std::string> cases[] = {
      {"S:'open", "end-of-file in string"},
      {"S:'\\10", "end-of-file in string"},
      {"S:'\\000'", "illegal number in octal notation"},
      {"S:'\\400'", "illegal number in octal notation"},
      {"S:'\\18a'", "illegal number in octal notation"},
      {"S:'\\x00'", "illegal number in hexadecimal notation"},
      {"S:'\\x4g'", "illegal number in hexadecimal notation"},
      {"S:'\\q'", "illegal character in string"},
      {"S:'a\0b'"s, "illegal character in string"},
      {"S:word,", "illegal character in string"},
      {"S: word", "string expected"},
      {"I:x", "number expected"},
      {"B:4294967296", "number too large"},
      {"Q:1", "unknown tag: 'Q'\n"},
      {"D:ATOMS", "unknown node tag: 'ATOMS'"},
      {"O:QXERROR", "unknown instruction: 'QXERROR'"},
      {"T:a t:a", "undefined shared node: 'a'"},
      {"C: l:a C: O:branch L:a c: c:", "undefined label: 'a'"},
      {"L:a", "label outside code block"},
      {"l:a", "label outside code block"},
      {"c:", "end of code outside code block"},
      {"C: O:skip", "end-of-file in code block"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(errorOf(Version + text), message) << text;
}

const std::string Program = QX_HOME "/bin/pickleasm";

TEST(PickleasmProgram, ChoosesTheFormByItsOnlyArgument) {
  EXPECT_EQ(runProgram({Program, "--textmode"}, Version).output, " S:'1#5'");
  // With a second argument the option has no effect, and the output is binary.
  const ProgramResult binary = runProgram({Program, "--textmode", "more"}, Version);
  EXPECT_EQ(binary.status, 0);
  EXPECT_EQ(binary.output, assemble(Version));
}

TEST(PickleasmProgram, FailsLoudlyAndWritesNothing) {
  // The comma is the sixth character of its line, and the column reported is the one after it. The
  // valid items before it must not reach the output.
  const ProgramResult bad = runProgram({Program}, "S:'1#5' I:1\n  S:a,");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.output, "");
  EXPECT_EQ(bad.errors, "*** Error in line 2 column 7\nillegal character in string\n");

  // Writing to /dev/full fails with "no space left", so the program must notice a failed write
  // even for a few bytes.
  const ProgramResult full = runProgram({"sh", "-c", "\"$0\" > /dev/full", Program}, Version);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.errors, "*** Error writing the output: No space left on device\n");
}

}  // namespace
