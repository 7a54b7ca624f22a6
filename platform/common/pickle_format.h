// The binary pickle format, as far as the emulator and pickleasm share it. Files and peers depend on every
// value here.
//
// A pickle file is a free-form header, the marker, and a body that may be gzip-compressed. The body is the
// version string and one term. docs/text-pickles.md describes the terms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The byte that begins a term, and the few that the distribution layer writes between terms.
enum class MarshalTag : uint8_t {
  Unused0,
  SmallInt,
  BigInt,
  Float,
  Atom,
  Name,
  UniqueName,
  Record,
  Tuple,
  List,
  Ref,
  RefDebug,
  Owner,
  OwnerSec,
  Port,
  Cell,
  Lock,
  Var,
  Builtin,
  Dict,
  Object,
  Thread,
  Space,
  Chunk,
  Proc,
  Class,
  Array,
  FSetValue,
  AbstrEntry,
  Primary,
  Secondary,
  Site,
  SiteVi,
  SitePerm,
  Passive,
  CopyableName,
  Extension,
  ResourceT,
  ResourceN,
  Future,
  RegisteredVar,
  RegisteredFuture,
  Eof,
  Last,
};

// The names that the text form uses. The three late variable tags share one, which reads as the first.
const char* marshalTagName(MarshalTag tag);
std::optional<MarshalTag> marshalTagByName(std::string_view name);

struct PickleVersion {
  int major;
  int minor;
};
inline constexpr PickleVersion CurrentPickleVersion{1, 5};
inline constexpr char CurrentPickleVersionText[] = "1#5";

// Reads "major#minor"; whatever follows the second number is ignored.
std::optional<PickleVersion> parsePickleVersion(const char* text);

// A number is written in groups of seven bits, lowest first, with the top bit set in all but the last byte.
inline constexpr uint32_t NumberGroupBits = 7;
inline constexpr uint32_t NumberContinues = 1u << NumberGroupBits;
inline constexpr uint32_t MaxNumberBytes = 5;

template <typename PutByte>
void encodeNumber(uint32_t value, PutByte&& put) {
  for (; value >= NumberContinues; value >>= NumberGroupBits)
    put(static_cast<uint8_t>(value | NumberContinues));
  put(static_cast<uint8_t>(value));
}

// Nothing when the number does not end within five bytes.
template <typename GetByte>
std::optional<uint32_t> decodeNumber(GetByte&& get) {
  uint32_t value = 0;
  for (uint32_t shift = 0; shift < MaxNumberBytes * NumberGroupBits; shift += NumberGroupBits) {
    const uint32_t byte = get();
    value |= (byte % NumberContinues) << shift;
    if (byte < NumberContinues) return value;
  }
  return std::nullopt;
}

// The first occurrence of these bytes ends a file's header.
inline constexpr std::string_view PickleMagic = "\2\2\2";

// The magic bytes and the checksum of the uncompressed body, least significant byte first.
using PickleMarker = std::array<char, 7>;
PickleMarker pickleMarker(uint32_t crc);
