#include "common/crc32.h"

#include <zlib.h>

uint32_t crc32Update(uint32_t crc, const void* bytes, size_t count) {
  // Given a null pointer, as an empty text may have, zlib answers its own start value.
  if (count == 0) return crc;
  return ~static_cast<uint32_t>(crc32_z(~crc, static_cast<const Bytef*>(bytes), count));
}
