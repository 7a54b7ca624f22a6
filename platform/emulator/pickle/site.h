// Sites as global names know them: the identity of one emulator process. Each is kept once, so two sites are
// the same exactly when their records are. The distribution layer's sites, which have a network address, are
// another thing.
#pragma once

#include <cstdint>

class MarshalStream;

struct BaseSite {
  uint32_t hash() const;
  bool isSameProcess(const BaseSite& other) const {
    return address == other.address && timeStamp == other.timeStamp && pid == other.pid && port == other.port;
  }

  uint32_t address = 0;    // Of the own site, a checksum of the host name.
  uint32_t timeStamp = 0;  // When the process started, in seconds since 1970.
  uint32_t pid = 0;
  uint16_t port = 0;    // Only pickles of version 1#0 have one.
  bool marked = false;  // In use at this collection.
};

inline BaseSite* ownSite;

void initOwnSite();

void writeSite(const BaseSite& site, MarshalStream& stream);
BaseSite* readSite(MarshalStream& stream);

// Drops the sites that nothing has marked since the last sweep. The own site stays.
void sweepSiteTable();
