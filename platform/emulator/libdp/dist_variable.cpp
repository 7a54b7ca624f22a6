/*
 * Implements logic variables that several sites share: a manager at the owner and a proxy at each
 * borrower. A proxy does not bind itself for good, but sends its value home in a Surrender and
 * lets the thread wait. The manager takes the first value, and decide sends it in a Redirect to
 * the sites on the entry's informList. There bindProxy binds the proxy, wakes its threads and
 * retires the entry. globalizeVariable puts a manager in the place of a local variable, and
 * localizeVariable does the reverse.
 */
#include "libdp/dist_variable.h"

#include <algorithm>

#include "builtins/values.h"
#include "gc/copy.h"
#include "libdp/flow_control.h"
#include "libdp/object_variable.h"
#include "machine/future.h"
#include "machine/unify.h"
#include "pickle/export_check.h"

namespace {

TermWord bindAtom() { return qx_atomFromString("bind"); }

// Every site orders two variables in the same way, so bindings between them never form a cycle.
auto keyOf(const DistVariable& variable) {
  return std::pair(variable.entry->home->identity, variable.entry->index);
}

// The owner's end, whose binding settles the value for all sites.
class DistMgrVariable final : public DistVariable {
 public:
  static constexpr int TypeId = 1;

  DistMgrVariable(OwnerEntry& entry, bool isFuture) : DistVariable(entry, isFuture) {}

  int typeId() const override { return TypeId; }
  // The copy starts with the old term words, so a new TermWord member must also be passed to
  // qx_gcTerm in gcRecurse. The same goes for the proxy.
  ExtVar* copyForGc() override { return new DistMgrVariable(*this); }
  void gcRecurse() override;
  BuiltinStatus bind(TermWord* cell, TermWord value, bool tentative) override;
  BuiltinStatus assign(TermWord* cell, TermWord value, bool tentative) override;
  TermWord statusTerm() override { return isFuture ? atoms::future : atoms::free; }
  VarStatus status() override { return isFuture ? VarStatus::Future : VarStatus::Free; }
  void print(qxostream& stream, int /*depth*/) override { stream << "<dist:mgr>"; }

  void need(TermWord* cell) override {
    // The request is cleared as it is taken, so however many threads need the value, it is started
    // once.
    if (request) qx_startRequestThread(std::exchange(request, 0), cell, home());
  }

  OwnerEntry& ownerEntry() const { return *static_cast<OwnerEntry*>(entry); }
  void decide(TermWord value);

  TermWord request = 0;  // Of the by-need future that it has replaced.
};

class DistPxyVariable final : public DistVariable {
 public:
  static constexpr int TypeId = 0;

  DistPxyVariable(BorrowEntry& entry, bool isFuture) : DistVariable(entry, isFuture) {}

  int typeId() const override { return TypeId; }
  ExtVar* copyForGc() override { return new DistPxyVariable(*this); }
  void gcRecurse() override;
  BuiltinStatus bind(TermWord* cell, TermWord value, bool tentative) override;
  TermWord statusTerm() override;
  VarStatus status() override { return VarStatus::Unknown; }
  void print(qxostream& stream, int /*depth*/) override { stream << "<dist:pxy>"; }

  BorrowEntry& borrowEntry() const { return *static_cast<BorrowEntry*>(entry); }

  // What went out in the Surrender, or 0. It keeps a second one from being sent, and onAcknowledge
  // binds the proxy to it.
  TermWord sentValue = 0;
  TermWord statusVar = 0;  // While the manager's answer is awaited.
};

template <class Variable>
Variable* variableIn(TermWord term) {
  DistVariable* variable = DistVariable::in(qx_deref(term));
  // The comparison of type numbers is what makes the static_cast valid.
  return variable && variable->typeId() == Variable::TypeId ? static_cast<Variable*>(variable) : nullptr;
}

// Null once the variable is bound, even to another.
DistMgrVariable* managerOf(const OwnerEntry& entry) {
  return entry.kind == EntryKind::Variable ? variableIn<DistMgrVariable>(entry.entity) : nullptr;
}

DistPxyVariable* proxyOf(const BorrowEntry& entry) {
  return entry.kind == EntryKind::Variable ? variableIn<DistPxyVariable>(entry.entity) : nullptr;
}

// The manager.

InformNode* findInformNode(OwnerEntry& entry, const Site* site) {
  const auto node = std::ranges::find(entry.informList, site, &InformNode::site);
  return node == entry.informList.end() ? nullptr : &*node;
}

// A site that is behind with its messages had better ask for what it still needs.
void sendRedirect(OwnerEntry& entry, const InformNode& node) {
  const bool mayPreRegister = node.mayPreRegister && node.site->queuedBytes() == 0;
  const Message redirect =
      entry.paid({.kind = MessageKind::Redirect, .value = entry.entity, .mayPreRegister = mayPreRegister});
  // The message is built once, with its payment, whether it leaves now or is held for the site.
  canSendTo(node.site) ? sendMessage(node.site, redirect) : holdRedirect(node.site, redirect);
}

void DistMgrVariable::gcRecurse() {
  DistVariable::gcRecurse();
  qx_gcTerm(&request);
}

BuiltinStatus DistMgrVariable::bind(TermWord* cell, TermWord value, bool tentative) {
  if (variableOperationHandler(*this, bindAtom(), value)) return StatusRunPending;
  need(cell);
  // Unification does not give a future its value but waits for it. The value comes through assign,
  // which skips this test.
  if (isFuture && qx_isLocalVar(cell)) return qx_suspendOn(qx_makeRef(cell));
  return assign(cell, value, tentative);
}

BuiltinStatus DistMgrVariable::assign(TermWord* cell, TermWord value, bool /*tentative*/) {
  // Such a binding is only trailed. The entry stays a variable and no other site hears of it.
  if (!qx_isLocalVar(cell)) return qx_bindVarTrailed(this, cell, value), StatusProceed;
  // The check comes before decide, because a value that cannot be exported must not be bound here
  // and then fail to reach the other sites.
  QX_TRY(exportCheck(value));
  decide(value);
  return StatusProceed;
}

// The kind changes first, so that a later Surrender or Register finds no manager. become must
// precede the redirects, since they send entry.entity, which leads to the value only then. The
// owner entry is fetched beforehand, and nothing of the variable is read after become.
void DistMgrVariable::decide(TermWord value) {
  OwnerEntry& owner = ownerEntry();
  owner.kind = EntryKind::Value;
  become(value);
  for (const InformNode& node : std::exchange(owner.informList, {})) sendRedirect(owner, node);
}

// The proxy.

void DistPxyVariable::gcRecurse() {
  DistVariable::gcRecurse();
  qx_gcTerm(&sentValue);
  qx_gcTerm(&statusVar);
}

// If this site binds to 7 while another binds to 5 and the 5 arrives first, the owner decides on 5
// and ignores the later 7. The Redirect binds this proxy to 5, the waiting thread resumes, and its
// attempt to unify with 7 fails.
BuiltinStatus DistPxyVariable::bind(TermWord* cell, TermWord value, bool /*tentative*/) {
  const bool isForGood = qx_isLocalVar(cell);
  const bool isHandled = isFuture && isForGood ? variableOperationHandler(*this, atoms::wait)
                                               : variableOperationHandler(*this, bindAtom(), value);
  if (isHandled) return StatusRunPending;
  if (!isForGood) return qx_bindVarTrailed(this, cell, value), StatusProceed;
  // Only the first value is sent. Later attempts, and those on a future, just wait for the
  // Redirect.
  if (!sentValue && !isFuture) {
    QX_TRY(exportCheck(value));
    sentValue = value;
    borrowEntry().sendHome({.kind = MessageKind::Surrender, .value = value});
  }
  return qx_suspendOn(qx_makeRef(cell));
}

TermWord DistPxyVariable::statusTerm() {
  // Callers share one variable while the question is open, so a single IsDet is sent. onRequested
  // clears it, and a later call asks afresh.
  if (!statusVar) {
    statusVar = qx_makeVariable(machine.rootBoard);
    borrowEntry().sendHome({MessageKind::IsDet});
  }
  return statusVar;
}

// False for the one value that it cannot have: itself.
bool bindProxy(DistPxyVariable* proxy, TermWord value) {
  // The value is 0 when an Acknowledge comes for a proxy that has sent nothing.
  if (!proxy || !value) return false;
  BorrowEntry& entry = proxy->borrowEntry();
  if (qx_follow(value) == qx_follow(entry.entity)) return false;
  // Read before become, after which the proxy is not touched any more.
  const TermWord statusVar = proxy->statusVar;
  proxy->become(value);
  // The entry is now Retained, so the dispatcher can free it as soon as the handler returns.
  entry.retire(value);
  // The value has overtaken the answer to IsDet, so whoever waits for the status gets it from the
  // value itself.
  if (statusVar) unifyInNewThread(statusVar, valueStatus(value));
  return true;
}

}  // namespace

DistVariable* DistVariable::in(TermWord word) {
  VarObject* variable = qx_varObjectOfKind(word, VarKindExt);
  // Other extension variables have the same kind, hence the dynamic_cast. The result is null for
  // them and for any other word.
  return variable ? dynamic_cast<DistVariable*>(ExtVar::from(variable)) : nullptr;
}

void DistVariable::gcRecurse() {
  entry->keepAlive();
  watchInfo = copyWatchInfo(watchInfo);
}

BuiltinStatus DistVariable::unify(TermWord* cell, TermWord* otherCell, bool tentative) {
  VarObject* other = qx_varObject(*otherCell);
  DistVariable* shared = in(*otherCell);
  // The variable with the lower key is bound to the other. Between indices 3 and 7 of one home, 3
  // comes to refer to 7 whichever side starts. A partner that is not distributed in this way is
  // bound only if it is a simple variable, which needs no message. Otherwise this one is bound.
  const bool survives = shared && shared->typeId() != DistOprxyVariable::TypeId
                            ? qx_isLocalVar(cell) && keyOf(*shared) < keyOf(*this)
                            : other->kind == VarKindSimple;
  return survives ? qx_varBind(other, otherCell, qx_makeRef(cell), tentative)
                  : bind(cell, qx_makeRef(otherCell), tentative);
}

void DistVariable::dispose() {
  qx_disposeSuspensionList(suspensions);
  delete this;
}

BuiltinStatus DistVariable::addSusp(TermWord* cell, Suspension suspension, bool registerOuter) {
  // Only the running thread can have its operation handed to a handler. Other suspensions are
  // simply added.
  const bool isRunningThread = suspension.isThread() && suspension.thread() == machine.currentThread;
  if (isRunningThread && variableOperationHandler(*this, waitOperation())) return StatusRunPending;
  qx_varAddQuietSuspension(this, suspension, registerOuter);
  // Waiting counts as needing: this starts the request of a by-need future.
  need(cell);
  return StatusSuspend;
}

void DistVariable::become(TermWord value) {
  // The watchers are fetched before the variable is bound, and then handed on to the value.
  const WatchInfo* info = watchInfo;
  qx_bindVarWake(this, qx_refCell(qx_follow(entry->entity)), value);
  moveWatchers(info, value);
}

bool canGlobalize(TermWord word) {
  return qx_isFreeVar(word) || qx_varObjectOfKind(word, VarKindSimple) ||
         qx_varObjectOfKind(word, VarKindFuture);
}

DistVariable* globalizeVariable(TermWord* cell) {
  VarObject* local = qx_ensureVarObject(cell);
  const bool isFuture = local->kind == VarKindFuture;
  auto* manager = new DistMgrVariable(ownerTable.newEntry(EntryKind::Variable, qx_makeRef(cell)), isFuture);
  if (isFuture) manager->request = static_cast<Future*>(local)->request;
  manager->homeWord = local->homeWord;
  // The waiting threads move to the manager before the local variable is disposed of. The cell
  // stays the same, so existing references to it now find the manager.
  manager->suspensions = std::exchange(local->suspensions, nullptr);
  qx_varDispose(local);
  *cell = manager->word();
  return manager;
}

bool localizeVariable(OwnerEntry& entry) {
  DistMgrVariable* manager = managerOf(entry);
  // True means that no manager stands in the way, as when the variable has been decided. A watched
  // one stays, since the local variable made here takes over no watchers.
  if (!manager) return true;
  if (manager->watchInfo) return false;
  VarObject* local = manager->isFuture ? freeListNew<Future>(manager->home(), manager->request)
                                       : qx_makeSimpleVar(manager->home());
  local->homeWord = manager->homeWord;
  // The list is taken out first, because dispose would otherwise dispose of the suspensions too.
  local->suspensions = std::exchange(manager->suspensions, nullptr);
  *qx_refCell(qx_follow(entry.entity)) = local->word();
  manager->dispose();
  return true;
}

bool triggerVariable(TermWord* cell) {
  // A globalized future has given its request to the manager, so both places are tried.
  if (auto* manager = variableIn<DistMgrVariable>(qx_makeRef(cell))) manager->need(cell);
  VarObject* future = qx_varObjectOfKind(*cell, VarKindFuture);
  return future && qx_futureRequest(static_cast<Future*>(future), cell);
}

void makeProxyVariable(BorrowEntry& entry, bool isFuture) {
  entry.kind = EntryKind::Variable;
  entry.entity = qx_makeCell((new DistPxyVariable(entry, isFuture))->word());
}

void preRegister(OwnerEntry& entry, Site* site) {
  if (InformNode* node = findInformNode(entry, site)) {
    // A Deregister from before the renewal may still be on its way. It will clear this flag and
    // leave the site registered, and only the next one removes it.
    node->isRenewed = true;
  } else {
    entry.informList.push_front({site});
  }
}

bool isAwaited(const BorrowEntry& entry) {
  const DistVariable* variable = DistVariable::in(qx_deref(entry.entity));
  // proxyOf is null for a placeholder, so there only the suspensions count.
  const DistPxyVariable* proxy = proxyOf(entry);
  return variable && (variable->suspensions || (proxy && proxy->statusVar));
}

// Messages to the manager. Any of them may have crossed the variable's value on its way.

bool onRegister(OwnerEntry& entry, const Message& message) {
  if (entry.kind == EntryKind::Tertiary) return false;
  if (!managerOf(entry)) {
    // The value is known already, so the site gets it at once and is not listed. A repeated
    // Register for an open variable changes nothing.
    sendRedirect(entry, {message.sender});
  } else if (!findInformNode(entry, message.sender)) {
    entry.informList.push_front({message.sender});
  }
  return true;
}

bool onDeregister(OwnerEntry& entry, const Message& message) {
  if (entry.kind == EntryKind::Tertiary) return false;
  if (InformNode* node = findInformNode(entry, message.sender)) {
    if (!std::exchange(node->isRenewed, false))
      std::erase_if(entry.informList, [=](const InformNode& other) { return &other == node; });
  } else if (entry.kind == EntryKind::Value) {
    // The Deregister has crossed the Redirect. For variables inside the value that list this site,
    // pre-registration is switched off, and their own redirects will say so.
    for (const TermWord resource : ListElements(collectExportResources(entry.entity))) {
      const DistMgrVariable* inner = variableIn<DistMgrVariable>(resource);
      InformNode* innerNode = inner ? findInformNode(inner->ownerEntry(), message.sender) : nullptr;
      if (innerNode) innerNode->mayPreRegister = false;
    }
  }
  return true;
}

// The sender is told the value like all the others.
bool onSurrender(OwnerEntry& entry, const Message& message) {
  DistMgrVariable* manager = managerOf(entry);
  // The first value wins. A later one is accepted as a message but has no effect, as its sender
  // learns the value from a Redirect.
  if (!manager) return entry.kind != EntryKind::Tertiary;
  // A future cannot be bound from another site, and no variable can be bound to itself.
  if (manager->isFuture || qx_follow(message.value) == qx_follow(entry.entity)) return false;
  manager->decide(message.value);
  return true;
}

bool onIsDet(OwnerEntry& entry, const Message& message) {
  // With the variable decided there is nothing to answer: a proxy that gets the value settles its
  // status in bindProxy.
  if (DistMgrVariable* manager = managerOf(entry)) {
    entry.send(message.sender, {.kind = MessageKind::Requested, .value = manager->statusTerm()});
  }
  return entry.kind != EntryKind::Tertiary;
}

// Messages to a proxy.

bool onRedirect(BorrowEntry& entry, const Message& message) {
  return bindProxy(proxyOf(entry), message.value);
}

bool onAcknowledge(BorrowEntry& entry, const Message& /*message*/) {
  DistPxyVariable* proxy = proxyOf(entry);
  return proxy && bindProxy(proxy, proxy->sentValue);
}

bool onRequested(BorrowEntry& entry, const Message& message) {
  DistPxyVariable* proxy = proxyOf(entry);
  if (!proxy || !proxy->statusVar) return false;
  // Cleared while the answer is passed on, so a second Requested is rejected unless statusTerm has
  // asked again.
  unifyInNewThread(std::exchange(proxy->statusVar, 0), message.value);
  return true;
}
