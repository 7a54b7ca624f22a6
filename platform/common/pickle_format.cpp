/*
 * Maps term tags to their text names and back, reads version texts and builds the marker that ends
 * a file's header. A tag's number is its row in a single table, so the table and the enumeration
 * must keep the same order. An unknown name or a malformed version gives an empty optional.
 */
#include "common/pickle_format.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

constexpr const char* TagNames[] = {
    "UNUSED0",      "SMALLINT",  "BIGINT",     "FLOAT",      "ATOM",      "NAME",      "UNIQUENAME",
    "RECORD",       "TUPLE",     "LIST",       "REF",        "REF_DEBUG", "OWNER",     "OWNER_SEC",
    "PORT",         "CELL",      "LOCK",       "VAR",        "BUILTIN",   "DICT",      "OBJECT",
    "THREAD",       "SPACE",     "CHUNK",      "PROC",       "CLASS",     "ARRAY",     "FSETVALUE",
    "ABSTRENTRY",   "PRIMARY",   "SECONDARY",  "SITE",       "SITE_VI",   "SITE_PERM", "PASSIVE",
    "COPYABLENAME", "EXTENSION", "RESOURCE_T", "RESOURCE_N", "LAZY MAN!", "LAZY MAN!", "LAZY MAN!",
    "EOF",          "LAST",
};
// Catches an added or dropped row, but not two that are swapped.
static_assert(std::size(TagNames) == static_cast<size_t>(MarshalTag::Last) + 1 &&
              MarshalTag::Last == MarshalTag{43});

// Reads a decimal number at `text` and moves past it. One that is out of range stays out of range.
std::optional<int> takeDecimal(const char*& text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return std::nullopt;
  text = end;
  // Without the clamp, 4294967297 would be cut down to 1 and pass for a real version; with it, the
  // result is 2147483647.
  return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

const char* marshalTagName(MarshalTag tag) { return TagNames[static_cast<size_t>(tag)]; }

std::optional<MarshalTag> marshalTagByName(std::string_view name) {
  const auto row = std::ranges::find(TagNames, name);
  if (row == std::end(TagNames)) return std::nullopt;
  return static_cast<MarshalTag>(row - TagNames);
}

std::optional<PickleVersion> parsePickleVersion(const char* text) {
  const std::optional<int> major = takeDecimal(text);
  // When the text ends after the first number, this reads the terminator, which is not '#', and
  // returns before anything beyond it is read.
  if (!major || *text++ != '#') return std::nullopt;
  const std::optional<int> minor = takeDecimal(text);
  if (!minor) return std::nullopt;
  return PickleVersion{*major, *minor};
}

PickleMarker pickleMarker(uint32_t crc) {
  PickleMarker marker;
  // A crc of 0x11223344 gives the bytes 02 02 02 44 33 22 11.
  for (auto at = std::ranges::copy(PickleMagic, marker.begin()).out; at != marker.end(); crc >>= 8) {
    *at++ = static_cast<char>(crc);
  }
  return marker;
}
