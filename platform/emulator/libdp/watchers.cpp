#include "libdp/watchers.h"

#include <deque>

#include "gc/copy.h"
#include "libdp/dist_variable.h"
#include "libdp/site_events.h"
#include "terms/record.h"
#include "terms/roots.h"

namespace {

// What a proxy cannot see for itself, and so has the owner tell it.
constexpr FaultConditions ToldOfTokens = SiteProblems | PermSome | TempSome;
constexpr FaultConditions ToldOfVariables = PermSome | TempSome;

Low<WatcherRecord> defaultFaultHandler;

// What the "defer" thread is to do, once the code that found it out has gone on: tell a proxy of its home's
// fate, or react to an entity's new conditions.
enum class DeferredKind { HomeEvent, ConditionsChanged };

struct DeferredEvent {
  Root entity;
  DeferredKind kind;
  SiteEvent event = SiteEvent::Ok;
};

// Newest first. One "defer" thread serves it while it is not empty.
std::deque<DeferredEvent>& deferredEvents = *new std::deque<DeferredEvent>;
TermWord deferBuiltin = 0;

// An entity of any kind, and its records.
class Watched {
 public:
  explicit Watched(Tertiary* entity)
      : term_(entity->term()),
        info_(entity->watchers),
        entry_(entity->hasBoard() ? nullptr : &TableEntry::of(entity)) {}
  explicit Watched(DistVariable& variable)
      : term_(variable.entry->entity), info_(variable.watchInfo), entry_(variable.entry) {}

  // Nothing for a term that can have no problems. A free variable or future may be made distributed for it.
  static std::optional<Watched> of(TermWord term, bool mayGlobalize);

  TermWord term() const { return term_; }
  FaultConditions conditions() const { return conditionsOf(info_); }
  WatchInfo& info() { return *(info_ ? info_ : info_ = heapNew<WatchInfo>()); }

  template <class Test>
  WatcherRecord* find(Test test) const {
    WatcherRecord* record = info_ ? info_->first : nullptr;
    while (record && !test(*record)) record = record->next;
    return record;
  }
  const WatcherRecord* handlerFor(const ThreadRecord* thread) const {
    return find([=](const WatcherRecord& record) { return record.serves(thread); });
  }

  void add(WatcherRecord record);
  bool remove(const FaultHandlerRequest& request);
  void mirror(WatcherRecord& record);
  void fireWatchers(FaultConditions conditions);
  void wakeWaiters();

  // The arguments of a handler or a watcher start with the entity and this.
  TermWord conditionList(FaultConditions conditions) const;

 private:
  bool isVariable() const { return qx_isRef(term_); }
  bool hasToken() const { return !isVariable() && (qx_as<CellConst>(term_) || qx_as<LockConst>(term_)); }
  CellConst* stateCell() const {
    return !isVariable() && qx_as<ObjectRecord>(term_) ? qx_as<ObjectRecord>(term_)->stateCell() : nullptr;
  }
  void updateRegistration();

  TermWord term_;
  Low<WatchInfo>& info_;
  TableEntry* entry_;  // Null for a local entity.
};

std::optional<Watched> Watched::of(TermWord term, bool mayGlobalize) {
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(term, cell);
  if (Tertiary* entity = asWatchable(word)) return Watched(entity);
  if (DistVariable* variable = DistVariable::in(word)) return Watched(*variable);
  if (!mayGlobalize || qx_isValue(word) || !canGlobalize(word) || isOfASpace(word)) return std::nullopt;
  return Watched(*globalizeVariable(cell));
}

// On a distributed entity, the handler for all threads comes after those for one.
void Watched::add(WatcherRecord record) {
  Low<WatcherRecord>* link = &info().first;
  while (entry_ && record.kind.has(WatcherFlag::AllThreads) && *link) link = &(*link)->next;
  record.kind.clear(WatcherFlag::Mirrored);
  record.next = *link;
  *link = heapNew<WatcherRecord>(record);
  mirror(**link);
  updateRegistration();

  if (!isVariable()) {
    if (record.conditions & conditions()) queueDeferredEvent(asWatchable(term_));
  } else if (conditions() != 0) {
    record.isHandler() ? wakeWaiters() : fireWatchers(conditions());
  }
}

void Watched::mirror(WatcherRecord& record) {
  if (!stateCell()) return;
  Watched(stateCell()).add(record);
  record.kind.set(WatcherFlag::Mirrored);
}

bool Watched::remove(const FaultHandlerRequest& request) {
  const auto matches = [&](WatcherRecord record) {
    record.kind.clear(WatcherFlag::Mirrored);
    const bool isProcedure =
        record.procedure == request.procedure || (record.isHandler() && request.procedure == atoms::any);
    return isProcedure && record.thread == request.thread && record.kind.flags == request.kind.flags &&
           (request.conditions == record.conditions || request.conditions == AnyCondition);
  };
  const WatcherRecord* record = find(matches);
  if (!record) return false;
  if (record->kind.has(WatcherFlag::Mirrored) && stateCell() && !Watched(stateCell()).remove(request))
    return false;
  Low<WatcherRecord>* link = &info_->first;
  while (*link != record) link = &(*link)->next;
  *link = record->next;
  updateRegistration();
  return true;
}

void Watched::updateRegistration() {
  if (!entry_ || entry_->isOwner()) return;
  FaultConditions watched = 0;
  for (const WatcherRecord* record = info_->first; record; record = record->next)
    watched |= record->conditions;
  const FaultConditions told = isVariable() ? ToldOfVariables : hasToken() ? ToldOfTokens : 0;
  static_cast<BorrowEntry*>(entry_)->askForProblems(watched & told);
}

// A variable's watcher hears of all the given conditions, and any other only of its own. It runs in the space
// that found the conditions met, where its procedure may belong.
void Watched::fireWatchers(FaultConditions conditions) {
  for (Low<WatcherRecord>* link = &info().first; *link;) {
    const WatcherRecord& record = **link;
    const FaultConditions met = record.conditions & conditions;
    if (record.isHandler() || met == 0) {
      link = &(*link)->next;
      continue;
    }
    TaskStack* stack = qx_newRunnableThread(machine.currentBoard)->stack;
    stack->pushCall(record.procedure, {term_, conditionList(isVariable() ? conditions : met)});
    *link = record.next;
  }
  updateRegistration();
}

// They try again, and so meet their handlers.
void Watched::wakeWaiters() {
  VarObject* variable = qx_varObject(qx_deref(term_));
  variable->suspensions = qx_wakeSuspensionList(variable->suspensions, variable->home(), WakeMode::Permanent);
}

TermWord Watched::conditionList(FaultConditions conditions) const {
  if (!hasToken()) return conditionTerm(conditions);
  return conditionTerm(conditions, entry_ && entry_->home->isFailed() ? atoms::owner : atoms::state);
}

const WatcherRecord* ifMet(const WatcherRecord* handler, FaultConditions conditions) {
  return handler && (handler->conditions & conditions) != 0 ? handler : nullptr;
}

bool queueHandlerCall(const Watched& watched, const WatcherRecord* handler, TermWord operation) {
  const TermWord conditions = watched.conditionList(handler->conditions & watched.conditions());
  machine.addPendingCall(handler->procedure, {watched.term(), conditions, operation});
  return true;
}

// Calls the handler of a waiting operation in its thread. The operation stays, without its thread, unless the
// handler has the thread try it again: then it leaves, or it would be done twice. True when it leaves.
bool takeOver(const Watched& watched, PendingOp& op) {
  if (!op.thread || op.thread->isDead()) return false;
  const WatcherRecord* own = watched.handlerFor(op.thread);
  const WatcherRecord* handler = ifMet(own ? own : defaultFaultHandler.get(), watched.conditions());
  if (!handler) return false;
  const bool isRetried = handler->kind.has(WatcherFlag::Retry) && op.retry(watched.term());
  const TermWord conditions = watched.conditionList(handler->conditions & watched.conditions());
  op.thread->stack->pushCall(handler->procedure, {watched.term(), conditions, op.term()});
  op.release();
  return isRetried;
}

WatcherRecord recordOf(const FaultHandlerRequest& request) {
  return {request.kind, request.conditions, request.procedure, request.thread};
}

// Null for the handler of a thread that has ended.
WatcherRecord* copyRecord(const WatcherRecord* original) {
  ThreadRecord* thread = qx_gcThread(original->thread);
  if (original->thread && !thread) return nullptr;
  auto* copy = heapNew<WatcherRecord>(original->kind, original->conditions, original->procedure, thread);
  qx_gcTerm(&copy->procedure);
  return copy->procedure ? copy : nullptr;
}

void runDeferredEvent(const DeferredEvent& deferred) {
  Tertiary* entity = asWatchable(deferred.entity);
  if (deferred.kind == DeferredKind::ConditionsChanged) return entityConditionsChanged(entity);
  // The proxy may have come home since.
  if (entity && !entity->hasBoard() && !TableEntry::of(entity).isOwner())
    borrowedEntityEvent(static_cast<BorrowEntry&>(TableEntry::of(entity)), deferred.event);
}

// Events queued while these are served are left to a thread of their own.
BuiltinStatus BIdefer(TermWord* /*x*/, const int* /*locations*/) {
  const std::deque<DeferredEvent> events = std::exchange(deferredEvents, {});
  for (const DeferredEvent& deferred : events) runDeferredEvent(deferred);
  return StatusProceed;
}

// The thread belongs to the top level: it serves the whole queue, which a thread of a space that is discarded
// would leave unserved for good, and with it every event after.
void queueDeferred(DeferredEvent deferred) {
  if (deferredEvents.empty()) qx_newRunnableThread(machine.rootBoard)->stack->pushCall(deferBuiltin);
  deferredEvents.push_front(std::move(deferred));
}

BuiltinStatus BIfailureDefault(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord problem = qx_makeRecord(
      atoms::dp, {{atoms::conditions, args[1]}, {atoms::entity, args[0]}, {atoms::op, args[2]}});
  return raiseTerm(qx_makeTuple(atoms::system, {problem}));
}

}  // namespace

bool isOfASpace(TermWord word) {
  return !qx_isValue(word) && canGlobalize(word) && !qx_varHome(word)->isRoot();
}

Tertiary* asWatchable(TermWord word) {
  const bool isEntity =
      qx_as<PortConst>(word) || qx_as<CellConst>(word) || qx_as<LockConst>(word) || qx_as<ObjectRecord>(word);
  return isEntity ? static_cast<Tertiary*>(qx_constObject(word)) : nullptr;
}

FaultConditions conditionsOfTerm(TermWord term) {
  const std::optional<Watched> watched = Watched::of(term, false);
  return watched ? watched->conditions() : 0;
}

// Installing.

bool distHandlerInstall(const FaultHandlerRequest& request) {
  if (!request.entity) {
    if (defaultFaultHandler) return false;
    defaultFaultHandler = heapNew<WatcherRecord>(recordOf(request));
    return true;
  }
  std::optional<Watched> watched = Watched::of(request.entity, true);
  if (!watched) return !isOfASpace(qx_deref(request.entity));
  const auto isRival = [&](const WatcherRecord& record) {
    return record.isHandler() && record.thread == request.thread;
  };
  if (request.isHandler() && watched->find(isRival)) return false;
  watched->add(recordOf(request));
  return true;
}

bool distHandlerDeInstall(const FaultHandlerRequest& request) {
  if (request.entity) {
    std::optional<Watched> watched = Watched::of(request.entity, false);
    return watched ? watched->remove(request) : qx_isDetermined(request.entity);
  }
  if (!defaultFaultHandler) return false;
  if (request.conditions != AnyCondition && request.conditions != defaultFaultHandler->conditions)
    return false;
  defaultFaultHandler = nullptr;
  return true;
}

void installFailureDefault() {
  FaultHandlerRequest request;
  request.kind.set(WatcherFlag::Handler, WatcherFlag::AllThreads);
  request.conditions = SiteProblems;
  request.procedure = BuiltinConst::make("failureDefault", 3, 0, BIfailureDefault, true)->term();
  distHandlerInstall(request);
}

void moveWatchers(const WatchInfo* info, TermWord value) {
  if (!info || !info->first) return;
  std::optional<Watched> heir = Watched::of(value, true);
  for (const WatcherRecord* record = info->first; heir && record; record = record->next) {
    const auto isRival = [=](const WatcherRecord& other) {
      return other.isHandler() && other.thread == record->thread;
    };
    if (!record->isHandler() || !heir->find(isRival)) heir->add(*record);
  }
}

void mirrorAllWatchers(ObjectRecord* object) {
  if (!object->watchers) return;
  Watched watched(object);
  for (WatcherRecord* record = object->watchers->first; record; record = record->next)
    watched.mirror(*record);
}

// Reacting.

void setConditions(TableEntry& entry, FaultConditions conditions, bool on) {
  std::optional<Watched> watched = Watched::of(entry.entity, false);
  if (!watched) return;
  if (!on) {
    if (watched->conditions() != 0) watched->info().conditions &= ~conditions;
    return;
  }
  if ((conditions & ~watched->conditions()) == 0) return;
  watched->info().conditions |= conditions;
  if (entry.kind == EntryKind::Tertiary) return entityConditionsChanged(entry.tertiary());
  if (entry.isOwner())
    static_cast<OwnerEntry&>(entry).errorRegistry.tellProblem(static_cast<OwnerEntry&>(entry), conditions);
  watched->wakeWaiters();
  watched->fireWatchers(conditions);
}

// Every operation that waits meets its handler, and every watcher whose conditions are met fires. A problem
// that is for good is not told again, so anything left for later would wait for ever.
void entityConditionsChanged(Tertiary* entity) {
  Watched watched(entity);
  watched.fireWatchers(watched.conditions());
  if (entity->hasBoard()) return;
  TableEntry::of(entity).pending.remove_if([&](PendingOp& op) { return takeOver(watched, op); });
}

void makeDefer() {
  deferredEvents.clear();
  deferBuiltin = BuiltinConst::make("defer", 0, 0, BIdefer, true)->term();
}

void queueHomeEvent(Tertiary* proxy, SiteEvent event) {
  queueDeferred({proxy->term(), DeferredKind::HomeEvent, event});
}

void queueDeferredEvent(Tertiary* entity) {
  if (conditionsOf(entity) != 0) queueDeferred({entity->term(), DeferredKind::ConditionsChanged});
}

// The entity's own handler is called for any problem, even one that it was not installed for.
bool callOperationHandler(Tertiary* entity, const PendingOp& op) {
  if (conditionsOf(entity) == 0) return false;
  const Watched watched(entity);
  const WatcherRecord* handler = watched.handlerFor(machine.currentThread);
  if (!handler) handler = ifMet(defaultFaultHandler, watched.conditions());
  return handler && queueHandlerCall(watched, handler, op.term());
}

bool variableOperationHandler(DistVariable& variable, TermWord label, TermWord argument) {
  if (conditionsOf(variable.watchInfo) == 0 || !machine.currentThread || machine.installingScript)
    return false;
  Watched watched(variable);
  watched.fireWatchers(watched.conditions());
  const WatcherRecord* handler = ifMet(watched.handlerFor(machine.currentThread), watched.conditions());
  if (!handler) handler = ifMet(defaultFaultHandler, watched.conditions());
  return handler && queueHandlerCall(watched, handler, argument ? qx_makeTuple(label, {argument}) : label);
}

// Collecting.

WatchInfo* copyWatchInfo(const WatchInfo* info) {
  if (!info) return nullptr;
  auto* copy = heapNew<WatchInfo>(nullptr, info->conditions);
  Low<WatcherRecord>* end = &copy->first;
  for (const WatcherRecord* record = info->first; record; record = record->next) {
    if ((*end = copyRecord(record))) end = &(*end)->next;
  }
  return copy;
}

void copyDefaultHandler() {
  if (defaultFaultHandler) defaultFaultHandler = copyRecord(defaultFaultHandler);
}
