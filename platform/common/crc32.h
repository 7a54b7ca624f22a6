// The checksum of pickle bodies, site addresses and tickets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Continues `crc` over the bytes. This is the CRC-32 of the reflected polynomial 0xEDB88320 without the
// customary inversions before and after, so it differs from the one in gzip files.
uint32_t crc32Update(uint32_t crc, const void* bytes, size_t count);

inline uint32_t crc32Update(uint32_t crc, std::string_view text) {
  return crc32Update(crc, text.data(), text.size());
}
