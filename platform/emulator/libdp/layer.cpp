#include "libdp/layer.h"

#include <algorithm>

#include "gc/copy.h"
#include "libdp/cell_protocol.h"
#include "libdp/collection.h"
#include "libdp/dist_variable.h"
#include "libdp/exporting.h"
#include "libdp/fault_module.h"
#include "libdp/flow_control.h"
#include "libdp/lock_protocol.h"
#include "libdp/port_protocol.h"
#include "libdp/references.h"
#include "libdp/safe_point.h"
#include "libdp/tcp/connection_cache.h"
#include "libdp/tcp/listener.h"
#include "libdp/tcp/read_connection.h"
#include "libdp/watchers.h"
#include "machine/installation.h"
#include "os/clock.h"
#include "os/timer.h"
#include "os/watch.h"
#include "scheduler/io_handlers.h"
#include "support/config.h"

namespace {

constexpr int64_t CloseRoundMs = 50;

bool dpLayerActive = false;
bool hasTransport = false;

// The stream of the ticket's port is held from its first message on, until a program on the top level has
// taken it; from then on it is held only while a program holds it, and a collection lets go of it.
TermWord firstOfPidStream;
TermWord takenPidStream;

void installCellHooks(DistributionHooks& hooks) {
  hooks.cellDoExchange = [](CellConst* cell, TermWord oldValue, TermWord newValue) {
    return operateOnCell(cell, {.kind = OpKind::Exchange, .result = oldValue, .value = newValue});
  };
  hooks.cellDoAccess = [](CellConst* cell, TermWord value) {
    if (machine.onToplevel()) return distributionHooks.cellDoExchange(cell, value, value);
    return operateOnCell(cell, {.kind = OpKind::Read, .result = value});
  };
  hooks.objectExchange = [](CellConst* state, TermWord attribute, TermWord oldValue, TermWord newValue) {
    return operateOnCell(state, {OpKind::ObjectExchange, attribute, oldValue, newValue});
  };
  hooks.cellAtAccess = [](CellConst* state, TermWord attribute, TermWord value) {
    return operateOnCell(state, {.kind = OpKind::ReadAttribute, .feature = attribute, .result = value});
  };
  hooks.cellAtExchange = [](CellConst* state, TermWord attribute, TermWord value) {
    return operateOnCell(state, {.kind = OpKind::Access, .feature = attribute, .result = value});
  };
  hooks.cellAssignExchange = [](CellConst* state, TermWord attribute, TermWord value) {
    return operateOnCell(state, {.kind = OpKind::Assign, .feature = attribute, .value = value});
  };
}

void installHooks(DistributionHooks& hooks) {
  hooks.dpIsActive = [] { return dpLayerActive; };
  hooks.portSend = sendToPortProxy;
  installCellHooks(hooks);
  hooks.lockLockProxy = lockLockProxy;
  hooks.lockLockManagerOutline = hooks.lockLockFrameOutline = lockDistributed;
  hooks.unlockLockManagerOutline = hooks.unlockLockFrameOutline = unlockDistributed;
  hooks.marshalTertiary = marshalTertiary;
  hooks.unmarshalTertiary = unmarshalTertiary;
  hooks.unmarshalOwner = unmarshalOwner;
  hooks.unmarshalVar = unmarshalVar;
  hooks.marshalVariable = marshalVariable;
  hooks.triggerVariable = triggerVariable;
  hooks.marshalObject = marshalObject;
  hooks.marshalSPP = marshalSPP;
  installCollectorHooks(hooks);
  hooks.dpExitHook = [] { dpClose(config.closeTimeMs); };
  hooks.distHandlerInstall = distHandlerInstall;
  hooks.distHandlerDeInstall = distHandlerDeInstall;
}

// It is the first export, and so gets the index that tickets name.
void dpCreatePidPort() {
  firstOfPidStream = qx_makeVariable(machine.rootBoard);
  qx_gcProtect(&firstOfPidStream);
  globalizeTertiary(heapNew<PortConst>(machine.rootBoard, firstOfPidStream)).isPersistent = true;
}

void dpStart() {
  installHooks(distributionHooks);
  const std::optional<SiteIdentity> identity = startTcpTransport();
  hasTransport = identity.has_value();
  createOwnSite(identity.value_or(SiteIdentity{}));
  startSafePoints();
  startFlowControl();
  makeDefer();
  makeStartTmp();
  if (config.seifHandler) installFailureDefault();
  dpCreatePidPort();
  installPendingFaultHandlers();
}

// No thread will release a lock or take one any more.
void abandonLock(TableEntry& entry) {
  if (!entry.entityAs<LockConst>() || !entry.frame) return;
  entry.pending.remove_if([](const PendingOp& op) { return op.kind == OpKind::Lock; });
  entry.frame->owner = nullptr;
  entry.frame->serve();
}

// True while a token is here or on its way here, and its home is there to take it.
bool surrenderTokens() {
  bool isAnyLeft = false;
  borrowTable.forEach([&](BorrowEntry& entry) {
    abandonLock(entry);
    if (!entry.frame || entry.frame->isStranded()) return;
    entry.frame->dump();
    isAnyLeft |= entry.frame->state != FrameInvalid;
  });
  return isAnyLeft;
}

// Not before the tokens have left, since their contents may hold any of the proxies.
void returnAllCredit() {
  borrowTable.forEach([](BorrowEntry& entry) {
    if (entry.frame && entry.frame->state != FrameInvalid) return;
    if (entry.kind == EntryKind::Variable) entry.sendHome({MessageKind::Deregister});
    entry.returnAllCredit();
  });
}

// False when the time has run out.
bool serveConnectionsWhile(bool (*isBusy)(), int64_t deadline) {
  for (runDeferredWork(); isBusy(); runDeferredWork()) {
    const int64_t left = deadline - wallClockMs();
    if (left <= 0) return false;
    osWaitForIo(std::min(left, CloseRoundMs));
    runIoHandlers();
  }
  return true;
}

}  // namespace

void dpEnsureStarted() {
  if (!std::exchange(dpLayerActive, true)) dpStart();
}

bool dpHasTransport() { return hasTransport; }

TermWord pidPortStream() {
  if (firstOfPidStream) return firstOfPidStream;
  return takenPidStream ? takenPidStream : ownerTable.find(PidPortIndex)->entityAs<PortConst>()->stream;
}

void notePidStreamTaken(TermWord stream) {
  if (firstOfPidStream) qx_gcUnprotect(&firstOfPidStream);
  firstOfPidStream = 0;
  if (!takenPidStream) takenPidStream = qx_follow(stream);
}

void sweepTakenPidStream() {
  if (takenPidStream) takenPidStream = qx_gcSurvivorOf(takenPidStream);
}

// A fatal error may end the process from the midst of a collection or a message, where nothing is in order.
void dpClose(int limitMs) {
  if (!dpLayerActive || limitMs <= 0 || dpIsCollecting() || ReadConnection::isDelivering()) return;
  const int64_t deadline = wallClockMs() + limitMs;
  qx_leaveAllBoards();
  osSetAlarmTimer(0);
  flushHeldRedirects();
  serveConnectionsWhile(surrenderTokens, deadline);
  returnAllCredit();
  connectionCache.shutDown();
  serveConnectionsWhile([] { return connectionCache.countConnections() > 0; }, deadline);
}
