// The bytes on a TCP connection between two sites. Peers depend on every value here.
//
// Messages travel one way, from the site that connected (the writer) to the site that accepted (the reader):
//
//   reader: present   6, its time stamp, 3, "1#5"
//   writer: answer    8 or 9, length, its last message number, its acknowledgement interval, its site
//   writer: frames    tag, length with this header, message number, last number that it has received itself
//   reader: controls  single bytes; an acknowledgement is followed by its number
//
// Lengths and numbers outside the answer's body are four bytes, the lowest first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class TcpFrameTag : uint8_t {
  Close = 0,
  Present = 6,
  Data = 7,
  Answer = 8,
  AnswerWithResend = 9,
  Empty = 10,
};

enum class TcpControlByte : uint8_t { CloseRequest = 1, CloseAck = 2, Ack = 3, Resend = 4 };

inline constexpr size_t FrameHeaderSize = 13;
inline constexpr size_t PresentHeadSize = 9;
inline constexpr size_t AnswerHeadSize = 5;
inline constexpr size_t MaxHandshakeBody = 95;

// A frame is read whole before its message is, and its message then lives in the arena, of whose gigabyte
// the copying collector can keep only half. So no peer can send a larger one that this site could take, and
// one that says it is larger fails the peer as a length that makes no sense would.
inline constexpr size_t MaxFrameSize = size_t{512} << 20;

// This site asks to be acknowledged after so many bytes of frames.
inline constexpr uint32_t AckInterval = 10000;

// Every frame begins with its tag, and goes on with words.
inline TcpFrameTag frameTag(std::string_view frame) { return TcpFrameTag{static_cast<uint8_t>(frame[0])}; }

inline uint32_t frameWord(std::string_view frame, size_t index) {
  uint32_t word = 0;
  for (size_t byte = 4; byte > 0; --byte) word = word << 8 | static_cast<uint8_t>(frame[4 * index + byte]);
  return word;
}

// Overwrites the beginning of a frame that has room for it.
inline void putFrameHead(std::string& frame, TcpFrameTag tag, std::initializer_list<uint32_t> words) {
  char* next = frame.data();
  *next++ = static_cast<char>(tag);
  for (const uint32_t word : words) {
    for (int shift = 0; shift < 32; shift += 8) *next++ = static_cast<char>(word >> shift);
  }
}

// The number of an acknowledgement is spread over the upper five bits of seven bytes, the lowest group first,
// so that none of them looks like a control byte.
inline constexpr int AckDigits = 7;
inline constexpr int AckDigitBits = 5;
inline constexpr int AckDigitShift = 8 - AckDigitBits;

inline std::string encodeAck(uint32_t number) {
  std::string bytes(1, static_cast<char>(TcpControlByte::Ack));
  for (int digit = 0; digit < AckDigits; ++digit) {
    bytes += static_cast<char>(number >> digit * AckDigitBits << AckDigitShift);
  }
  return bytes;
}
