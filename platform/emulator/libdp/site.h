// The emulator processes that this one has heard of. Each identity has one record, so sites compare by
// address.
//
// A plain pointer to a site is good until the next collection. Whatever keeps one for longer holds a SiteRef.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "support/flags.h"

class MarshalStream;
class SiteConnection;

// Of two processes on one address and port, the greater is the later.
struct SiteIdentity {
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 sees a 0 in the comparison that it generates.
  auto operator<=>(const SiteIdentity&) const = default;

  uint32_t address = 0;  // IPv4, in host byte order.
  uint16_t port = 0;
  int32_t timeStamp = 0;  // When its distribution layer started, in seconds since 1970.
  int32_t pid = 0;
};

enum class SiteStatus { Ok, PermFailed, TempFailed };
enum class SiteEvent { PermFail = 5, TempFail, Ok };

enum class SiteFlag : uint32_t {
  Remote = 0x01,  // It has been named as a living site at least once.
  PermFailed = 0x10,
  Replaced = 0x20,  // Another process has its address and port, or had them later.
  Own = 0x40,
};

struct Site : Flags<SiteFlag> {
  explicit Site(SiteIdentity identity);
  ~Site();

  bool isOwn() const { return has(SiteFlag::Own); }
  bool isFailed() const { return has(SiteFlag::PermFailed); }
  SiteStatus status() const;

  // The bytes of the frames that wait to be written to it.
  size_t queuedBytes() const;

  const SiteIdentity identity;

  // What a peer has said of the site's group of virtual sites. It means nothing here, and is only passed on.
  std::optional<std::array<uint32_t, 5>> virtualInfo;
  std::unique_ptr<SiteConnection> connection;
  uint32_t holders = 0;
};

class SiteRef {
 public:
  SiteRef(Site* site = nullptr) : site_(site) {
    if (site_) ++site_->holders;
  }
  SiteRef(const SiteRef& other) : SiteRef(other.site_) {}
  SiteRef& operator=(SiteRef other) {
    std::swap(site_, other.site_);
    return *this;
  }
  ~SiteRef() {
    if (site_) --site_->holders;
  }

  operator Site*() const { return site_; }
  Site* operator->() const { return site_; }

 private:
  Site* site_;
};

// This process. Nothing that a peer says fails or replaces it.
inline Site* mySite;

void createOwnSite(SiteIdentity identity);

// Meeting a later process on an address and port fails the earlier one.
Site* findOrCreateSite(SiteIdentity identity);

// Null when the stream is malformed. The second reads the site that a peer names as itself in its handshake.
Site* readNetworkSite(MarshalStream& stream);
Site* readPeerSite(MarshalStream& stream);
void writeNetworkSite(const Site& site, MarshalStream& stream);

// From now on nothing is sent to the site or taken from it. All else that follows from its failure waits for
// the next safe point, so this may be called anywhere.
void markSitePermFailed(Site* site);

// Forgets the sites that nothing holds and that have no connection. Of each address and port that is
// remembered the newest process stays, so that an earlier one is still failed when it is named again; a pair
// is remembered while its newest is in use, and for a while after (site.cpp says how long).
void sweepSites();

// How many records there are, and how many address and port pairs are remembered.
std::pair<size_t, size_t> siteTableSizes();

// Of all but the earlier processes of an address and port.
void forEachSite(void (*visit)(Site* site));

// "address:port:timeStamp/pid", and with the flags before it.
std::string baseSiteToString(const SiteIdentity& identity);
std::string siteToString(const Site& site);
