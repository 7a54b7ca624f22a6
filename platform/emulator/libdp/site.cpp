#include "libdp/site.h"

#include <algorithm>
#include <map>
#include <vector>

#include "libdp/safe_point.h"
#include "libdp/tcp/site_connection.h"
#include "os/sockets.h"
#include "os/status_word.h"
#include "terms/marshal_stream.h"

namespace {

using Endpoint = std::pair<uint32_t, uint16_t>;

// Of the address and port pairs that nothing uses any more, the most recently named are remembered.
constexpr size_t RememberedUnusedEndpoints = 1024;

// The earlier processes of one second on one pair that are told apart. Beyond them, every other process of
// that second counts as earlier.
constexpr size_t RememberedEarlierOfASecond = 16;

// Records are made for whatever a peer names, and only a collection forgets them; so many new ones ask for
// one.
constexpr size_t NewRecordsBeforeACollection = 10'000;

// What is known of the processes that have had one address and port. The newest tells that any process of an
// earlier second is earlier, and so has failed, without a record of each. Within its own second the process
// ids tell it only until they come round again, so the ids of that second's earlier processes are kept.
struct Incarnations {
  std::unique_ptr<Site> newest;
  std::vector<int32_t> earlierOfItsSecond;
  bool isItsSecondFull = false;
  uint64_t lastNamed = 0;
};

// The latest process on each address and port, and the records of earlier ones that are still in use, all of
// which have failed.
auto& endpoints = *new std::map<Endpoint, Incarnations>;
auto& oldSiteTable = *new std::map<SiteIdentity, std::unique_ptr<Site>>;
uint64_t namings = 0;
size_t newRecords = 0;

// The second of the five numbers is written as a short.
constexpr size_t VirtualPortIndex = 1;

// Who says what of a site: that it lives, that it has failed, or that it is the one who speaks.
enum class Naming { Living, Failed, Itself };

std::unique_ptr<Site> newRecord(SiteIdentity identity) {
  if (++newRecords == NewRecordsBeforeACollection) statusWord.set(StatusBit::CollectGarbage);
  return std::make_unique<Site>(identity);
}

void noteEarlierOfItsSecond(Incarnations& known, int32_t pid) {
  std::vector<int32_t>& earlier = known.earlierOfItsSecond;
  if (known.isItsSecondFull || std::ranges::find(earlier, pid) != earlier.end()) return;
  if (earlier.size() < RememberedEarlierOfASecond) return earlier.push_back(pid);
  known.isItsSecondFull = true;
  std::vector<int32_t>().swap(earlier);
}

// Of an identity that is not the one that lives at its address and port. Its record may be forgotten: the
// newest on its pair tells that it is earlier whenever it is named again.
Site* failedSite(Incarnations& known, SiteIdentity identity) {
  if (identity.timeStamp == known.newest->identity.timeStamp) noteEarlierOfItsSecond(known, identity.pid);
  std::unique_ptr<Site>& site = oldSiteTable[identity];
  if (!site) {
    site = newRecord(identity);
    site->set(SiteFlag::PermFailed);
    site->set(SiteFlag::Replaced);
  }
  return site.get();
}

void replace(Incarnations& known, const SiteIdentity& later) {
  std::unique_ptr<Site>& site = known.newest;
  markSitePermFailed(site.get());
  site->set(SiteFlag::Replaced);
  const SiteIdentity identity = site->identity;
  if (later.timeStamp == identity.timeStamp) {
    noteEarlierOfItsSecond(known, identity.pid);
  } else {
    known.isItsSecondFull = false;
    std::vector<int32_t>().swap(known.earlierOfItsSecond);
  }
  oldSiteTable.emplace(identity, std::move(site));
}

// Process ids are used again, so of two processes that took one port in the same second the id does not
// tell which came later. The one that names itself in a handshake is alive, and so the later, unless it is
// known to be earlier.
bool isLater(const SiteIdentity& identity, const Incarnations& known, Naming naming) {
  const SiteIdentity& newest = known.newest->identity;
  if (identity.timeStamp != newest.timeStamp) return newest < identity;
  const std::vector<int32_t>& earlier = known.earlierOfItsSecond;
  if (known.isItsSecondFull || std::ranges::find(earlier, identity.pid) != earlier.end()) return false;
  return naming == Naming::Itself || newest < identity;
}

Site* findSite(SiteIdentity identity, Naming naming) {
  // The two tables never hold the same identity.
  const auto old = oldSiteTable.find(identity);
  if (old != oldSiteTable.end() && identity != mySite->identity) return old->second.get();

  Incarnations& known = endpoints[{identity.address, identity.port}];
  known.lastNamed = ++namings;
  std::unique_ptr<Site>& site = known.newest;
  if (site && site->isOwn()) {
    return identity == site->identity && naming != Naming::Failed ? site.get() : failedSite(known, identity);
  }
  if (site && site->identity != identity) {
    if (!isLater(identity, known, naming)) return failedSite(known, identity);
    replace(known, identity);
  }
  if (!site) site = newRecord(identity);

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
  mySite = (endpoints[{identity.address, identity.port}].newest = std::make_unique<Site>(identity)).get();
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

// A record goes once nothing uses it, but the newest process of a pair stays while the pair is remembered:
// it tells that an earlier one has failed, however often that one is named again.
void sweepSites() {
  const auto isUnused = [](const Site& site) {
    return site.holders == 0 && !site.connection && !site.isOwn();
  };
  std::erase_if(oldSiteTable, [&](const auto& row) { return isUnused(*row.second); });
  newRecords = 0;

  std::vector<std::map<Endpoint, Incarnations>::iterator> unused;
  for (auto row = endpoints.begin(); row != endpoints.end(); ++row) {
    if (isUnused(*row->second.newest)) unused.push_back(row);
  }
  if (unused.size() <= RememberedUnusedEndpoints) return;
  const auto forgotten = unused.end() - static_cast<ptrdiff_t>(RememberedUnusedEndpoints);
  std::ranges::nth_element(unused, forgotten, {}, [](auto row) { return row->second.lastNamed; });
  for (auto row = unused.begin(); row != forgotten; ++row) endpoints.erase(*row);
}

std::pair<size_t, size_t> siteTableSizes() {
  return {endpoints.size() + oldSiteTable.size(), endpoints.size()};
}

void forEachSite(void (*visit)(Site* site)) {
  for (const auto& [endpoint, known] : endpoints) visit(known.newest.get());
}

std::string baseSiteToString(const SiteIdentity& identity) {
  using std::to_string;
  return osInetNtoa(identity.address) + ':' + to_string(identity.port) + ':' + to_string(identity.timeStamp) +
         '/' + to_string(identity.pid);
}

std::string siteToString(const Site& site) {
  return "type:" + std::to_string(site.flags) + ' ' + baseSiteToString(site.identity);
}
