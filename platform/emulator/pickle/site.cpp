/*
 * Keeps one record per emulator process in a hash table, so that sites can be compared by pointer.
 * Reading a site and making the own one both go through `internSite`, which answers the existing
 * record or adds a copy. The sweep frees records that were not marked since the last one.
 */
#include "pickle/site.h"

#include <utility>

#include "common/crc32.h"
#include "os/clock.h"
#include "os/lookups.h"
#include "os/processes.h"
#include "support/chained_hash_table.h"
#include "terms/marshal_stream.h"

namespace {

constexpr size_t InitialSlots = 10;

// Never destroyed: global names point to its records for as long as the process lives.
ChainedHashTable& sites = *new ChainedHashTable(InitialSlots);

BaseSite* internSite(const BaseSite& wanted) {
  const uint32_t key = wanted.hash();
  for (auto* entry = sites.find(key); entry; entry = ChainedHashTable::nextSameKey(entry, key)) {
    if (auto* site = static_cast<BaseSite*>(entry->data); site->isSameProcess(wanted)) return site;
  }
  auto* site = new BaseSite(wanted);
  sites.add(key, site);
  return site;
}

}  // namespace

// The pid is left out and the shift keeps just the low 16 bits of the time stamp, so different
// sites can share a key; `isSameProcess` tells them apart. The result stays below 2^28.
uint32_t BaseSite::hash() const {
  constexpr uint32_t TopBits = 0xF0000000;
  uint64_t bytes = address | uint64_t{port} << 32 | uint64_t{timeStamp} << 48;
  uint32_t hash = 0;
  for (size_t count = 0; count < sizeof bytes; ++count, bytes >>= 8) {
    hash = hash * 16 + static_cast<uint8_t>(bytes);
    hash = (hash ^ (hash & TopBits) >> 24) & ~TopBits;
  }
  return hash;
}

void initOwnSite() {
  // The clock seeds the checksum, so the address is not a function of the host name alone.
  ownSite = internSite({
      .address = crc32Update(static_cast<uint32_t>(wallClockMs()), osGetHostName().value_or("localhost")),
      .timeStamp = static_cast<uint32_t>(osTime()),
      .pid = static_cast<uint32_t>(osGetPid()),
  });
}

void writeSite(const BaseSite& site, MarshalStream& stream) {
  writeNumber(site.address, stream);
  writeNumber(site.timeStamp, stream);
  writeNumber(site.pid, stream);
}

BaseSite* readSite(MarshalStream& stream) {
  BaseSite site;
  site.address = readNumber(stream);
  if (stream.minorVersion == 0) site.port = readShort(stream);
  site.timeStamp = readNumber(stream);
  site.pid = readNumber(stream);
  return internSite(site);
}

void sweepSiteTable() {
  sites.removeIf([](const ChainedHashTable::Entry& entry) {
    auto* site = static_cast<BaseSite*>(entry.data);
    // The exchange stands before the test for the own site, so that its mark is cleared too.
    if (std::exchange(site->marked, false) || site == ownSite) return false;
    delete site;
    return true;
  });
}
