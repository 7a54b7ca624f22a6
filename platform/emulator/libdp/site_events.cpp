#include "libdp/site_events.h"

#include <algorithm>
#include <cstdio>

#include "libdp/port_protocol.h"
#include "libdp/token_chain.h"
#include "libdp/watchers.h"

namespace {

// The conditions that a site's failure gives an entity, and those that its temporary problem does.
struct Consequences {
  FaultConditions permanent;
  FaultConditions temporary;
};

void apply(TableEntry& entry, Consequences consequences, SiteEvent event) {
  setConditions(entry, event == SiteEvent::PermFail ? consequences.permanent : consequences.temporary,
                event != SiteEvent::Ok);
}

void managerVariableEvent(OwnerEntry& entry, const Site* site, SiteEvent event) {
  const auto node = std::ranges::find(entry.informList, site, &InformNode::site);
  if (node == entry.informList.end()) return;
  if (event == SiteEvent::PermFail) entry.informList.erase(node);
  apply(entry, {PermSome, TempSome}, event);
  // The sites that were told of the problem are told that it is over; telling them of it again would leave
  // their proxies with it for good.
  if (event == SiteEvent::Ok) entry.errorRegistry.tellProblemOver(entry, TempSome);
}

// A site that holds the token can go on using the entity, alone.
void homeEvent(BorrowEntry& entry, SiteEvent event) {
  if (entry.kind == EntryKind::Retained) return;
  if (entry.kind == EntryKind::Variable)
    return apply(entry, {PermFail | PermSome, TempFail | TempSome}, event);
  if (event == SiteEvent::Ok) {
    setConditions(entry, TempFail | TempAll, false);
    if (entry.entityAs<PortConst>()) releasePendingSends(entry);
  } else {
    const bool holdsToken = entry.frame && entry.frame->holdsToken();
    apply(entry, holdsToken ? Consequences{PermAll, TempAll} : Consequences{PermFail, TempFail}, event);
  }
}

// Of what this site owns, only a token's way runs through other sites.
void ownedEntityEvent(OwnerEntry& entry, Site* site, SiteEvent event) {
  const ConstKind kind = entry.tertiary()->kind();
  switch (kind) {
    case ConstKind::Cell:
    case ConstKind::Lock: return entry.chain ? entry.chain->siteEvent(site, event) : void();
    case ConstKind::Object:
    case ConstKind::Port:
    case ConstKind::Resource: return;
    default: std::printf("WARNING %d\n", static_cast<int>(kind));
  }
}

}  // namespace

void siteEvent(Site* site, SiteEvent event) {
  ownerTable.forEach([=](OwnerEntry& entry) {
    if (entry.kind == EntryKind::Tertiary) ownedEntityEvent(entry, site, event);
    if (entry.kind == EntryKind::Variable) managerVariableEvent(entry, site, event);
  });
  borrowTable.forEach([=](BorrowEntry& entry) {
    if (entry.home == site) homeEvent(entry, event);
  });
}

void borrowedEntityEvent(BorrowEntry& entry, SiteEvent event) { homeEvent(entry, event); }

// A variable has no deferred event; nothing waits for it yet, so it may be given its bits now.
void noteStatusOfHome(BorrowEntry& entry) {
  const SiteStatus status = entry.home->status();
  if (status == SiteStatus::Ok) return;
  const SiteEvent event = status == SiteStatus::PermFailed ? SiteEvent::PermFail : SiteEvent::TempFail;
  if (entry.kind == EntryKind::Tertiary) return queueHomeEvent(entry.tertiary(), event);
  homeEvent(entry, event);
}
