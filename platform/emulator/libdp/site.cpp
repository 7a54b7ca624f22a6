#include "libdp/site.h"

#include <map>

#include "libdp/safe_point.h"
#include "libdp/tcp/site_connection.h"
#include "os/sockets.h"
#include "terms/marshal_stream.h"

namespace {

using Endpoint = std::pair<uint32_t, uint16_t>;

// The latest process on each address and port, and the earlier ones, which have all failed.
auto& primarySiteTable = *new std::map<Endpoint, std::unique_ptr<Site>>;
auto& oldSiteTable = *new std::map<SiteIdentity, std::unique_ptr<Site>>;

// The second of the five numbers is written as a short.
constexpr size_t VirtualPortIndex = 1;

// Who says what of a site: that it lives, that it has failed, or that it is the one who speaks.
enum class Naming { Living, Failed, Itself };

// Of an identity that is not the one that lives at its address and port. It is remembered as replaced, or a
// collection that forgot both processes would let the next mention of this one bring it back to life.
Site* failedSite(SiteIdentity identity) {
  std::unique_ptr<Site>& site = oldSiteTable[identity];
  if (!site) {
    site = std::make_unique<Site>(identity);
    site->set(SiteFlag::PermFailed);
    site->set(SiteFlag::Replaced);
  }
  return site.get();
}

void replace(std::unique_ptr<Site>& site) {
  markSitePermFailed(site.get());
  site->set(SiteFlag::Replaced);
  const SiteIdentity identity = site->identity;
  oldSiteTable.emplace(identity, std::move(site));
}

// Process ids are used again, so of two processes that took one port in the same second the id does not
// tell which came later. The one that names itself in a handshake is alive, and so the later.
bool isLater(const SiteIdentity& identity, const SiteIdentity& known, Naming naming) {
  if (naming == Naming::Itself && identity.timeStamp == known.timeStamp) return identity.pid != known.pid;
  return known < identity;
}

Site* findSite(SiteIdentity identity, Naming naming) {
  // The two tables never hold the same identity, not even after the later process has been forgotten.
  const auto old = oldSiteTable.find(identity);
  if (old != oldSiteTable.end() && identity != mySite->identity) return old->second.get();

  std::unique_ptr<Site>& site = primarySiteTable[{identity.address, identity.port}];
  if (site && site->isOwn()) {
    return identity == site->identity && naming != Naming::Failed ? site.get() : failedSite(identity);
  }
  if (site && isLater(identity, site->identity, naming)) replace(site);
  if (site && site->identity != identity) return failedSite(identity);
  if (!site) site = std::make_unique<Site>(identity);

  if (naming == Naming::Failed) {
    markSitePermFailed(site.get());
  } else if (!site->has(SiteFlag::Remote)) {
    // A site that is known only from the news of its failure gets another chance.
    site->clear(SiteFlag::PermFailed);
    site->set(SiteFlag::Remote);
  }
  return site.get();
}

Site* readSite(MarshalStream& stream, Naming naming) {
  const MarshalTag tag = readTag(stream);
  if (tag != MarshalTag::Site && tag != MarshalTag::SiteVi && tag != MarshalTag::SitePerm)
    stream.setMalformed();
  SiteIdentity identity;
  identity.address = readNumber(stream);
  identity.port = readShort(stream);
  identity.timeStamp = static_cast<int32_t>(readNumber(stream));
  identity.pid = static_cast<int32_t>(readNumber(stream));
  std::array<uint32_t, 5> info{};
  for (size_t index = 0; tag == MarshalTag::SiteVi && index < info.size(); ++index) {
    info[index] = index == VirtualPortIndex ? readShort(stream) : readNumber(stream);
  }
  if (stream.isMalformed()) return nullptr;

  Site* site = findSite(identity, tag == MarshalTag::SitePerm ? Naming::Failed : naming);
  if (tag == MarshalTag::SiteVi && !site->isOwn() && !site->virtualInfo) site->virtualInfo = info;
  return site;
}

}  // namespace

Site::Site(SiteIdentity identity) : identity(identity) {}

Site::~Site() = default;

SiteStatus Site::status() const {
  if (isFailed()) return SiteStatus::PermFailed;
  return connection && connection->isTempFailed ? SiteStatus::TempFailed : SiteStatus::Ok;
}

size_t Site::queuedBytes() const { return connection ? connection->queuedBytes() : 0; }

void createOwnSite(SiteIdentity identity) {
  mySite = (primarySiteTable[{identity.address, identity.port}] = std::make_unique<Site>(identity)).get();
  mySite->set(SiteFlag::Own);
}

Site* findOrCreateSite(SiteIdentity identity) { return findSite(identity, Naming::Living); }

Site* readNetworkSite(MarshalStream& stream) { return readSite(stream, Naming::Living); }

Site* readPeerSite(MarshalStream& stream) { return readSite(stream, Naming::Itself); }

void writeNetworkSite(const Site& site, MarshalStream& stream) {
  const MarshalTag livingTag = site.virtualInfo ? MarshalTag::SiteVi : MarshalTag::Site;
  const MarshalTag tag = site.isFailed() ? MarshalTag::SitePerm : livingTag;
  writeTag(stream, tag);
  writeNumber(site.identity.address, stream);
  writeShort(site.identity.port, stream);
  writeNumber(site.identity.timeStamp, stream);
  writeNumber(site.identity.pid, stream);
  for (size_t index = 0; tag == MarshalTag::SiteVi && index < site.virtualInfo->size(); ++index) {
    const uint32_t number = (*site.virtualInfo)[index];
    index == VirtualPortIndex ? writeShort(number, stream) : writeNumber(number, stream);
  }
}

void markSitePermFailed(Site* site) {
  if (site->isFailed()) return;
  site->set(SiteFlag::PermFailed);
  if (site->has(SiteFlag::Remote)) deferSiteFailure(site);
}

// A process that has failed, or that a later one has replaced, stays so: once forgotten, the next mention of
// it would bring it back as a living site, which might then replace the one that lives.
void sweepSites() {
  const auto isUnused = [](const auto& row) {
    const Site& site = *row.second;
    const bool isDead = site.has(SiteFlag::Replaced) || (site.isFailed() && site.has(SiteFlag::Remote));
    return site.holders == 0 && !site.connection && !site.isOwn() && !isDead;
  };
  std::erase_if(primarySiteTable, isUnused);
  std::erase_if(oldSiteTable, isUnused);
}

void forEachSite(void (*visit)(Site* site)) {
  for (const auto& [endpoint, site] : primarySiteTable) visit(site.get());
}

std::string baseSiteToString(const SiteIdentity& identity) {
  using std::to_string;
  return osInetNtoa(identity.address) + ':' + to_string(identity.port) + ':' + to_string(identity.timeStamp) +
         '/' + to_string(identity.pid);
}

std::string siteToString(const Site& site) {
  return "type:" + std::to_string(site.flags) + ' ' + baseSiteToString(site.identity);
}
