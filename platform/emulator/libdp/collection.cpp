/*
 * Supplies the hooks through which the collector treats distributed entities. gcDpPrepare decides
 * which borrowed entries are roots, and gcDpRoots keeps those alive along with what this site
 * owns. gcDpBorrowPass deals with frames that the program did not reach, and gcDpSweep drops the
 * entries left unmarked. The passes share isRoot and isMarked in the entries, so they depend on
 * that order.
 */
#include "libdp/collection.h"

#include "gc/copy.h"
#include "libdp/dist_variable.h"
#include "libdp/exporting.h"
#include "libdp/flow_control.h"
#include "libdp/layer.h"
#include "libdp/token_frame.h"

namespace {

bool collecting = false;

void keepEntry(Tertiary* entity) { TableEntry::of(entity).keepAlive(); }

void gcWatcherList(Tertiary* entity) { entity->watchers = copyWatchInfo(entity->watchers); }

template <class Entity>
void gcDistRecurse(Entity* entity) {
  keepEntry(entity);
  gcWatcherList(entity);
  // A port also holds a stream, which has to be followed like any other term.
  if constexpr (std::is_same_v<Entity, PortConst>) qx_gcTerm(&entity->stream);
}

// The collector has not noted the copy yet, so the entry is told where it is.
ConstObject* gcDistResource(ConstObject* proxy) {
  SituatedConst* copy = nullptr;
  if (proxy->is(ConstKind::Space)) {
    copy = heapNew<SpaceConst>(*static_cast<SpaceConst*>(proxy));
  } else {
    copy = heapNew<Tertiary>(*static_cast<Tertiary*>(proxy));
  }
  // The home word was copied with the rest, so the copy leads to the same entry, which itself does
  // not move.
  BorrowEntry& entry = BorrowEntry::of(copy);
  entry.entity = copy->term();
  entry.isMarked = true;
  return copy;
}

// An entity may have had all its credit for a while: its last unit came with a message, or it was still
// watched.
void gcDpPrepare() {
  collecting = true;
  ownerTable.forEach(localizeIfUnshared);
  borrowTable.forEach([](BorrowEntry& entry) {
    // This happens before the roots are chosen, while the entities still lead to the old terms
    // that isAwaited looks at.
    TokenFrame::detachIfUnused(entry);
    const bool isVariable = entry.kind == EntryKind::Variable || entry.kind == EntryKind::Placeholder;
    entry.isRoot =
        isVariable ? isAwaited(entry) : entry.kind == EntryKind::Retained || !entry.pending.empty();
  });
}

void gcDpRoots() {
  ownerTable.forEach([](OwnerEntry& entry) { entry.keepAlive(); });
  borrowTable.forEach([](BorrowEntry& entry) {
    if (entry.isRoot) entry.keepAlive();
  });
  copyDefaultHandler();
  copyHeldMessages();
}

void gcDpBorrowPass() {
  borrowTable.forEach([](BorrowEntry& entry) {
    // A marked entry is in use. An unmarked one with a frame is kept after dump, as the token may
    // still be here.
    if (entry.isMarked || !entry.frame || entry.frame->isStranded()) return;
    entry.frame->dump();
    entry.keepAlive();
  });
}

void gcDpSweep() {
  borrowTable.sweep();
  ownerTable.sweep();
  sweepSites();
  sweepTakenPidStream();
  collecting = false;
}

}  // namespace

void installCollectorHooks(DistributionHooks& hooks) {
  hooks.gcProxyRecurse = keepEntry;
  hooks.gcManagerRecurse = keepEntry;
  hooks.gcDistResource = gcDistResource;
  hooks.gcDistCellRecurse = gcDistRecurse;
  hooks.gcDistLockRecurse = gcDistRecurse;
  hooks.gcDistPortRecurse = gcDistRecurse;
  hooks.gcDpBorrowPass = gcDpBorrowPass;
  hooks.gcDpPrepare = gcDpPrepare;
  hooks.gcDpSweep = gcDpSweep;
  hooks.gcDpRoots = gcDpRoots;
  hooks.gcWatcherList = gcWatcherList;
}

bool dpIsCollecting() { return collecting; }
