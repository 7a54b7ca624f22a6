#include "libdp/cell_protocol.h"

#include "libdp/token_chain.h"
#include "libdp/watchers.h"
#include "machine/exception.h"
#include "machine/unify.h"
#include "terms/feature.h"
#include "terms/record.h"

namespace {

struct Outcome {
  TermWord found = 0;  // For the operation's result.
  TermWord exception = 0;
};

Outcome objectError(const char* label, std::initializer_list<TermWord> arguments) {
  return {.exception =
              makeExceptionRecord(atoms::error, atoms::object, label, {arguments.begin(), arguments.size()})};
}

Outcome operateOnAttribute(const PendingOp& op, TermWord& contents) {
  const TermWord state = qx_follow(contents);
  const TermWord found = qx_isFeature(op.feature) ? qx_recordField(state, op.feature) : 0;
  if (!found) {
    if (op.kind == OpKind::Assign) return objectError("<-", {state, op.feature, op.value});
    if (op.kind == OpKind::ObjectExchange) return objectError("exch", {op.feature, op.result, op.value});
    return objectError("@", {state, op.feature});
  }
  if (op.value) contents = qx_recordReplaceFeature(state, op.feature, op.value);
  return {op.result ? found : 0};
}

Outcome operate(const PendingOp& op, TermWord& contents) {
  if (op.feature) return operateOnAttribute(op, contents);
  // An access is an exchange of the result with itself, which must not make the content wait for the thread.
  return {op.value && op.value != op.result ? std::exchange(contents, op.value) : contents};
}

void answerRead(TableEntry& entry, Site* reader, TermWord contents) {
  if (!reader->isOwn()) return entry.send(reader, {.kind = MessageKind::CellReadAnswer, .value = contents});
  if (!entry.pending.empty() && entry.pending.front().isRead()) {
    completeCellOp(entry, popPendingOp(entry.pending), contents);
  }
}

// A read goes to the home, and from there to the site that is to have the token last. If the token has left
// that site meanwhile, the read starts again.
void routeRead(TableEntry& entry, Site* reader) {
  const uint32_t state = entry.frame ? entry.frame->state : FrameInvalid;
  if (state == FrameValid) return answerRead(entry, reader, entry.frame->contents);
  if (state == FrameRequested) return entry.pending.push_back({.kind = OpKind::RemoteRead, .reader = reader});
  if (!entry.isOwner()) return entry.send(entry.home, {.kind = MessageKind::CellRead, .other = reader});

  auto& manager = static_cast<OwnerEntry&>(entry);
  if (!manager.chain->isLost()) {
    manager.send(manager.chain->lastSite(), {.kind = MessageKind::CellRemoteRead, .other = reader});
  } else if (!reader->isOwn()) {
    tellError(manager, reader, ContentsLost, true);
  }
}

bool onReadRequest(TableEntry& entry, const Message& message) {
  if (!entry.entityAs<CellConst>()) return false;
  routeRead(entry, message.other);
  return true;
}

}  // namespace

BuiltinStatus operateOnCell(CellConst* cell, const PendingOp& op) {
  if (callOperationHandler(cell, op)) return StatusRunPending;

  // The state cell of an object that has come home is local, and is only here if it holds no record.
  const bool isLocal = cell->state() == TertiaryState::Local;
  TableEntry* entry = isLocal ? nullptr : &TableEntry::of(cell);
  TokenFrame* frame = isLocal ? nullptr : &TokenFrame::attachTo(*entry);
  queueDeferredEvent(cell);
  if (isLocal || frame->holdsToken()) {
    const Outcome outcome = operate(op, isLocal ? cell->value : frame->contents);
    if (outcome.exception) return raiseDebug(outcome.exception);
    return outcome.found ? qx_unifyTerms(op.result, outcome.found) : StatusProceed;
  }
  if (!op.isRead()) {
    frame->requestToken();
  } else if (!frame->awaitsToken()) {
    routeRead(*entry, mySite);
  }
  return appendWaitingOp(entry->pending, op);
}

void completeCellOp(TableEntry& entry, const PendingOp& op, TermWord& contents) {
  if (op.kind == OpKind::RemoteRead) return answerRead(entry, op.reader, contents);
  const Outcome outcome = operate(op, contents);
  // An operation that a handler has taken from its thread answers no one but its variable.
  if (!op.waitVar) return outcome.found ? unifyInNewThread(op.result, outcome.found) : void();
  if (outcome.exception) return op.resume(makeExceptionAction(outcome.exception));
  op.resume(outcome.found ? qx_makeTuple(atoms::unify, {op.result, outcome.found}) : names::unit);
}

bool onCellRead(OwnerEntry& entry, const Message& message) { return onReadRequest(entry, message); }

bool onCellRemoteRead(BorrowEntry& entry, const Message& message) { return onReadRequest(entry, message); }

bool onCellReadAnswer(TableEntry& entry, const Message& message) {
  if (!entry.entityAs<CellConst>()) return false;
  answerRead(entry, mySite, message.value);
  return true;
}
