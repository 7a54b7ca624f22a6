/*
 * Lets programs install and remove fault handlers and watchers, and ask for an entity's
 * conditions. The builtins of the first table start the layer before they parse their arguments.
 * Those of the second go to the layer through hooks if it is active, and otherwise work on a list
 * of pending requests. installPendingFaultHandlers later replays that list in order, and until
 * then the collector must keep its threads and terms up to date.
 */
#include "libdp/fault_module.h"

#include <algorithm>

#include "gc/copy.h"
#include "libdp/layer.h"
#include "libdp/watchers.h"
#include "machine/distribution_hooks.h"

namespace {

// In the order of their installation.
std::vector<FaultHandlerRequest> pendingFaultHandlers;

// A handler's procedure takes three arguments, a watcher's two. AnyCondition is a wildcard for
// removal, so nothing can be installed with it.
bool isInstallable(const FaultHandlerRequest& request) {
  const int arity = request.isHandler() ? 3 : 2;
  return request.conditions != AnyCondition && qx_isProcedure(request.procedure) &&
         qx_procArity(qx_constObject(request.procedure)) == arity;
}

// The default handler knows no entity, and so no other sites that know it.
bool hasMeaning(const FaultHandlerRequest& request) {
  return request.entity || (request.conditions & RemoteProblems) == 0;
}

BuiltinStatus BIdistHandlerInstall(TermWord* x, const int* locations) {
  const Args args{x, locations};
  dpEnsureStarted();
  QX_EXPECT(request, parseFaultSpec(args));
  if (!hasMeaning(request) || !isInstallable(request)) return raiseIncorrectFaultSpec();
  return args.boolResult(2, distHandlerInstall(request));
}

BuiltinStatus BIdistHandlerDeInstall(TermWord* x, const int* locations) {
  const Args args{x, locations};
  dpEnsureStarted();
  QX_EXPECT(request, parseFaultSpec(args));
  if (!hasMeaning(request)) return raiseIncorrectFaultSpec();
  return args.boolResult(2, distHandlerDeInstall(request));
}

BuiltinStatus BIgetEntityCond(TermWord* x, const int* locations) {
  const Args args{x, locations};
  dpEnsureStarted();
  const FaultConditions conditions = conditionsOfTerm(args[0]);
  // An entity without problems gives a list holding the atom normal, not an empty list.
  return args.result(1, conditions != 0 ? conditionTerm(conditions) : qx_makeList({atoms::normal}));
}

// Entities are followed when compared, not when noted, since a variable may have been bound in
// between.
bool isOnSameEntityAndThread(const FaultHandlerRequest& a, const FaultHandlerRequest& b) {
  return a.thread == b.thread && qx_follow(a.entity) == qx_follow(b.entity);
}

bool installPending(const FaultHandlerRequest& request) {
  const auto isRival = [&](const FaultHandlerRequest& other) {
    return isOnSameEntityAndThread(request, other);
  };
  // One entity and thread can have a single handler, so a second is refused with false. Watchers
  // are not checked, and several may be noted for the same entity.
  if (request.isHandler() && std::ranges::any_of(pendingFaultHandlers, isRival)) return false;
  pendingFaultHandlers.push_back(request);
  return true;
}

bool removePending(const FaultHandlerRequest& request) {
  const auto match = std::ranges::find_if(pendingFaultHandlers, [&](const FaultHandlerRequest& other) {
    // For a handler, the procedure `any` and AnyCondition match whatever was noted. For a watcher
    // they are compared literally, and as no AnyCondition is ever noted, such a removal finds
    // nothing. Only the earliest match is removed.
    const bool allowsAny = request.isHandler();
    return isOnSameEntityAndThread(request, other) &&
           (request.procedure == other.procedure || (allowsAny && request.procedure == atoms::any)) &&
           (request.conditions == other.conditions || (allowsAny && request.conditions == AnyCondition));
  });
  if (match == pendingFaultHandlers.end()) return false;
  pendingFaultHandlers.erase(match);
  return true;
}

template <bool Installs>
BuiltinStatus BIinterDistHandler(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(request, parseFaultSpec(args));
  // Refusing AllThreads also guarantees an entity below, because parseInjector accepts a missing
  // one only together with thread `all`.
  if (request.kind.has(WatcherFlag::AllThreads) || (Installs && !isInstallable(request))) {
    return raiseIncorrectFaultSpec();
  }
  const TermWord entity = qx_deref(request.entity);
  // A plain value that cannot be watched never has a fault, so the answer is true and nothing is
  // recorded.
  if (qx_isValue(entity) && !asWatchable(entity)) return args.boolResult(2, true);
  // Installing on such an entity fails with false instead of an error; removal still goes ahead.
  if (Installs && isOfASpace(entity)) return args.boolResult(2, false);
  const auto active =
      Installs ? distributionHooks.distHandlerInstall : distributionHooks.distHandlerDeInstall;
  const auto pending = Installs ? installPending : removePending;
  return args.boolResult(2, (distributionHooks.dpIsActive() ? active : pending)(request));
}

}  // namespace

void installPendingFaultHandlers() {
  // The list is emptied before the first installation, so requests noted during the loop cannot
  // disturb it.
  for (const FaultHandlerRequest& request : std::exchange(pendingFaultHandlers, {}))
    distHandlerInstall(request);
}

// A handler goes with its thread, and any record with a space that has failed.
void copyPendingFaultHandlers() {
  for (FaultHandlerRequest& request : pendingFaultHandlers) {
    request.thread = qx_gcThread(request.thread);
    qx_gcTerm(&request.entity);
    qx_gcTerm(&request.procedure);
  }
  // Runs after all fields are updated, since a null field now marks what did not survive. A
  // watcher has no thread to begin with, so a null one counts only for a handler.
  std::erase_if(pendingFaultHandlers, [](const FaultHandlerRequest& request) {
    return !request.entity || !request.procedure || (request.isHandler() && !request.thread);
  });
}

const BuiltinDescriptor* mod_int_Fault() {
  // Static, because the caller keeps a bare pointer to it. The empty row marks the end, as no
  // length is returned.
  static constexpr BuiltinDescriptor Table[] = {
      {"getEntityCond", 1, 1, BIgetEntityCond},
      {"distHandlerInstall", 2, 1, BIdistHandlerInstall},
      {"distHandlerDeInstall", 2, 1, BIdistHandlerDeInstall},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_InterFault() {
  static constexpr BuiltinDescriptor Table[] = {
      {"interDistHandlerInstall", 2, 1, BIinterDistHandler<true>},
      {"interDistHandlerDeInstall", 2, 1, BIinterDistHandler<false>},
      {},
  };
  return Table;
}
