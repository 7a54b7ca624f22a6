/*
 * Brings the token of a cell or lock to this site, does the waiting operations with it and sends
 * it on. Operations wait in the entry's pending list: requestToken asks for the token, onToken
 * hands it to takeToken, and serve then works through the list and passes the token on if
 * forwardTo has named a site. The home puts its own requests into the entry's chain, while other
 * sites send messages to the home. Each token sent carries a record from which takeBackToken can
 * recover it.
 */
#include "libdp/token_frame.h"

#include "libdp/cell_protocol.h"
#include "libdp/safe_point.h"
#include "libdp/token_chain.h"
#include "libdp/watchers.h"
#include "machine/thread.h"
#include "memory/low_allocator.h"

namespace {

void setFrameOfEntity(const TableEntry& entry) {
  auto* cell = entry.entityAs<CellConst>();
  (cell ? cell->frame : entry.entityAs<LockConst>()->frame) = entry.frame.get();
}

// Null unless this site is the home.
ChainInfo* chainOf(TableEntry& entry) {
  return entry.isOwner() ? static_cast<OwnerEntry&>(entry).chain.get() : nullptr;
}

}  // namespace

void* TokenFrame::operator new(size_t size) { return lowAlloc(size); }

void TokenFrame::operator delete(void* block, size_t size) { lowFree(block, size); }

TokenFrame& TokenFrame::attachTo(TableEntry& entry) {
  if (!entry.frame) {
    entry.frame = std::make_unique<TokenFrame>(entry);
    setFrameOfEntity(entry);
    if (!entry.isOwner()) static_cast<BorrowEntry&>(entry).attach(entry.tertiary(), TertiaryState::Frame);
  }
  return *entry.frame;
}

void TokenFrame::detachIfUnused(BorrowEntry& entry) {
  if (!entry.frame || entry.frame->state != FrameInvalid || !entry.pending.empty()) return;
  // The reset comes first, so that the next call writes null into the entity and not a dangling
  // pointer.
  entry.frame.reset();
  setFrameOfEntity(entry);
  entry.attach(entry.tertiary(), TertiaryState::Proxy);
}

bool TokenFrame::isStranded() const {
  return entry_.home->isFailed() || (conditionsOf(entry_.tertiary()) & PermFail) != 0;
}

void TokenFrame::requestToken() {
  if (state != FrameInvalid) return;
  state = FrameRequested;
  ChainInfo* chain = chainOf(entry_);
  chain ? chain->append(mySite) : entry_.send(entry_.home, {MessageKind::CellLockGet});
}

void TokenFrame::forwardTo(Site* site) {
  state |= FrameForward;
  forwardSite_ = site;
  // The marker separates a lock's operations: those queued before it are served before the token
  // leaves, later ones need the token again.
  if (isLock()) entry_.pending.push_back({OpKind::Forward});
  serve();
}

void TokenFrame::takeToken(TermWord cellContents) {
  // A forward that came while the token was awaited survives: FrameRequested with FrameForward
  // becomes FrameValid with FrameForward, and serve passes the token on.
  state = FrameValid | (state & FrameForward);
  contents = cellContents;
  isDumped_ = false;
  serve();
}

void TokenFrame::serve() {
  if (!holdsToken()) return;
  if (isLock()) return serveLock();
  while (!entry_.pending.empty()) completeCellOp(entry_, popPendingOp(entry_.pending), contents);
  if ((state & FrameForward) != 0) passTokenOn();
}

// Grants the lock to one thread at a time. With A, Forward, B pending, A becomes owner and the
// loop stops; a later call without an owner meets the marker, sends the token away and requests it
// again for B.
void TokenFrame::serveLock() {
  while (!owner && !entry_.pending.empty()) {
    const PendingOp op = popPendingOp(entry_.pending);
    if (op.kind == OpKind::Forward) {
      passTokenOn();
      if (!entry_.pending.empty()) requestToken();
      return;
    }
    // An operation whose thread is gone has already been popped, so it is dropped and the next one
    // gets its chance.
    if (op.thread && !op.thread->isDead()) {
      owner = op.thread;
      op.resume(names::unit);
    }
  }
}

void TokenFrame::passTokenOn() {
  state = FrameInvalid;
  sendToken(entry_, std::exchange(forwardSite_, nullptr), std::exchange(contents, 0));
}

void TokenFrame::dump() {
  // The exact comparison leaves out a token that already has a next site. One request is sent per
  // stay, as takeToken clears the mark.
  if (state == FrameValid && !std::exchange(isDumped_, true))
    entry_.send(entry_.home, {MessageKind::CellLockDump});
}

void sendToken(TableEntry& entry, Site* destination, TermWord cellContents) {
  const MessageKind kind = entry.entityAs<CellConst>() ? MessageKind::CellContents : MessageKind::LockToken;
  const Message message = entry.paid({.kind = kind, .value = cellContents});
  sendMessage(destination, message,
              std::unique_ptr<UnsentToken>(
                  new UnsentToken{entry.entity, cellContents, destination, message.creditSite}));
}

void takeBackToken(const UnsentToken& token) {
  // A peer that returns credit which is not its own can make an entity local too early.
  const auto* entity = static_cast<Tertiary*>(qx_constObject(token.entity));
  if (entity->state() == TertiaryState::Local) return;
  TableEntry& entry = TableEntry::of(entity);
  entry.receiveUnit(token.creditSite);
  if (ChainInfo* chain = chainOf(entry)) {
    chain->tokenReturned(token.destination, token.contents);
  } else if (token.destination == entry.home) {
    // The home cannot be reached, so the token stays here. Its frame may have been detached since
    // it was sent, hence attachTo.
    TokenFrame::attachTo(entry).takeToken(token.contents);
  } else {
    const MessageKind kind =
        entry.entityAs<CellConst>() ? MessageKind::CellCantPut : MessageKind::LockCantPut;
    entry.send(entry.home, {.kind = kind, .other = token.destination, .value = token.contents});
  }
}

bool suitsEntity(const TableEntry& entry, const Message& message) {
  // A lock's token travels with the value 0, so any other value must belong to a cell.
  return message.value ? entry.entityAs<CellConst>() != nullptr : entry.entityAs<LockConst>() != nullptr;
}

bool onCellLockForward(BorrowEntry& entry, const Message& message) {
  TokenFrame* frame = entry.frame.get();
  // A frame takes one next site at a time: with FrameForward already added, neither comparison
  // holds.
  if (!frame || (frame->state != FrameRequested && frame->state != FrameValid) || message.other->isOwn())
    return false;
  frame->forwardTo(message.other);
  return true;
}

bool onToken(TableEntry& entry, const Message& message) {
  if (!suitsEntity(entry, message) || !entry.frame) return false;
  ChainInfo* chain = chainOf(entry);
  if (chain ? chain->isLost() : (conditionsOf(entry.tertiary()) & PermFail) != 0) return true;
  if (!entry.frame->awaitsToken()) return false;
  // The arrival is reported first, because takeToken may pass the token on at once.
  chain ? chain->acknowledge(mySite) : entry.send(entry.home, {MessageKind::ChainAck});
  entry.frame->takeToken(message.value);
  return true;
}
