#include "libdp/token_chain.h"

#include <algorithm>

#include "libdp/safe_point.h"
#include "libdp/watchers.h"

namespace {

constexpr FaultConditions TempProblem = TempFail | TempSome;

ChainAnswer answerOf(const TableEntry& entry) {
  if (!entry.frame || entry.frame->state == FrameInvalid) return ChainAnswer::Passed;
  return entry.frame->holdsToken() ? ChainAnswer::Held : ChainAnswer::Awaited;
}

}  // namespace

ChainInfo::Position ChainInfo::find(const Site* site) {
  return std::ranges::find_if(elements_, [=](const Element& element) { return element.site == site; });
}

void ChainInfo::dropBefore(Position position) {
  for (; elements_.begin() != position; elements_.pop_front()) {
    if (elements_.front().isQuestioned) passed_.push_back(elements_.front().site);
  }
}

void ChainInfo::append(Site* site) {
  if (isLost_) return;
  Site* previous = lastSite();
  // A first site that asks again has passed the token on. The home is no exception: its frame says only that
  // it waits, and without the mark a token that died with the next site would be awaited for ever.
  if (elements_.front().site == site) elements_.front().isKept = true;
  elements_.push_back({site});
  previous->isOwn() ? entry_.frame->forwardTo(site)
                    : entry_.send(previous, {.kind = MessageKind::CellLockForward, .other = site});
  if (toldTempProblem_) entry_.errorRegistry.tellProblem(entry_, conditionsOf(entry_.tertiary()));
}

// The news of different sites comes in any order, so the site may have been dropped already.
void ChainInfo::removeBefore(const Site* site) {
  const auto holder = std::ranges::find_if(
      elements_, [=](const Element& element) { return element.site == site && !element.isKept; });
  if (holder != elements_.end()) dropBefore(holder);
}

void ChainInfo::acknowledge(const Site* site) {
  removeBefore(site);
  repairLater();
}

bool ChainInfo::tokenReturned(const Site* destination, TermWord cellContents) {
  if (isLost_) return true;
  if (destination->isOwn() || !contains(destination) || entry_.frame->holdsToken()) return false;
  removeBefore(destination);
  handOverFromFirst(cellContents);
  return true;
}

// The first site will never pass the token on, so the home does it.
void ChainInfo::handOverFromFirst(TermWord cellContents) {
  dropBefore(std::find_if(std::next(elements_.begin()), elements_.end(),
                          [](const Element& element) { return !element.site->isFailed(); }));
  if (elements_.empty()) elements_.push_back({mySite});
  Site* heir = elements_.front().site;
  heir->isOwn() ? entry_.frame->takeToken(cellContents) : sendToken(entry_, heir, cellContents);

  if (!std::exchange(toldPermProblem_, true)) entry_.errorRegistry.tellProblem(entry_, PermSome);
  setConditions(entry_, PermSome, true);
  repairLater();
}

void ChainInfo::loseCellContents() {
  isLost_ = true;
  entry_.errorRegistry.tellProblem(entry_, ContentsLost);
  for (const Element& element : std::exchange(elements_, {})) {
    if (!element.site->isOwn()) tellError(entry_, element.site, PermFail, true);
  }
  setConditions(entry_, ContentsLost, true);
}

// Repair.

// A site that still has its connection may have this site's token in its queue.
ChainInfo::Position ChainInfo::firstFailed() {
  return std::ranges::find_if(elements_, [](const Element& element) {
    return element.site->isFailed() && !element.site->connection;
  });
}

// Failed sites are dealt with one by one, from the front.
void ChainInfo::repairChain() {
  if (const auto failed = firstFailed(); failed != elements_.end()) repair(failed);
}

// For when the token has moved, and may just have been refused.
void ChainInfo::repairLater() {
  if (const auto failed = firstFailed(); failed != elements_.end())
    deferSiteEvent(failed->site, SiteEvent::PermFail);
}

void ChainInfo::repair(Position failed) {
  // A run of failed sites counts as one.
  auto next = std::next(failed);
  while (next != elements_.end() && next->site->isFailed()) next = elements_.erase(next);
  if (failed == elements_.begin()) failed->heldToken = true;
  if (next == elements_.end()) failed->isLast = true;

  if (failed->isBeingHandled && failed != elements_.begin()) return;
  if (!failed->heldToken) return question(std::prev(failed), failed->site);
  if (!failed->isLast) return question(next, failed->site);
  dropBefore(failed);
  if (entry_.entityAs<CellConst>()) return loseCellContents();
  handOverFromFirst(0);
}

void ChainInfo::question(Position asked, Site* failed) {
  if (std::exchange(asked->isQuestioned, true)) return;
  if (asked->site->isOwn()) {
    answer(mySite, answerOf(entry_), failed);
  } else {
    entry_.send(asked->site, {.kind = MessageKind::ChainQuestion, .other = failed});
  }
}

// A site that has got the token has said so before it answers, which has dropped the failed site if that was
// before it.
bool ChainInfo::answer(const Site* asked, ChainAnswer answer, Site* failed) {
  if (isLost_) return true;
  if (const auto left = std::ranges::find(passed_, asked); left != passed_.end())
    return passed_.erase(left), true;
  const auto element = std::ranges::find_if(
      elements_, [=](const Element& each) { return each.site == asked && each.isQuestioned; });
  if (element == elements_.end()) return false;
  element->isQuestioned = false;

  const auto next = std::next(element);
  if (element != elements_.begin() && std::prev(element)->site == failed) {
    std::prev(element)->isLast = true;
  } else if (next != elements_.end() && next->site == failed) {
    next->heldToken = element->isKept || answer == ChainAnswer::Passed;
    next->isBeingHandled = !next->heldToken;
  }
  repairChain();
  return true;
}

// Events.

void ChainInfo::siteEvent(Site* site, SiteEvent event) {
  if (event == SiteEvent::PermFail) passed_.remove(site);
  const Position position = find(site);
  if (position == elements_.end()) return;
  switch (event) {
    case SiteEvent::PermFail: return repairChain();
    case SiteEvent::TempFail: return tellTempProblem(position);
    case SiteEvent::Ok: return tellTempProblemOver(position);
  }
}

// Further down the chain, the problem may be over before the token gets there.
void ChainInfo::tellTempProblem(Position troubled) {
  if (std::distance(elements_.begin(), troubled) > 1) return;
  toldTempProblem_ = true;
  entry_.errorRegistry.tellProblem(entry_, TempProblem);
  while (++troubled != elements_.end() && troubled->site->status() == SiteStatus::Ok) {
    tellError(entry_, troubled->site, 0, true);
  }
}

void ChainInfo::tellTempProblemOver(Position recovered) {
  if (!toldTempProblem_) return;
  const auto isTroubled = [](const Element& element) {
    return element.site->status() == SiteStatus::TempFailed;
  };
  toldTempProblem_ = std::ranges::any_of(elements_, isTroubled);
  if (!toldTempProblem_) entry_.errorRegistry.tellProblemOver(entry_, TempProblem);
  while (++recovered != elements_.end() && !isTroubled(*recovered)) {
    tellError(entry_, recovered->site, TempFail, false);
  }
}

// Messages.

bool onCellLockGet(OwnerEntry& entry, const Message& message) {
  if (!entry.chain) return false;
  if (entry.chain->isLost()) return tellError(entry, message.sender, ContentsLost, true), true;
  if (entry.chain->lastSite() == message.sender) return false;
  entry.chain->append(message.sender);
  return true;
}

bool onCellLockDump(OwnerEntry& entry, const Message& message) {
  if (!entry.chain) return false;
  if (!entry.chain->isLost() && entry.chain->lastSite() == message.sender) entry.frame->requestToken();
  return true;
}

bool onCantPut(OwnerEntry& entry, const Message& message) {
  return suitsEntity(entry, message) && entry.chain->tokenReturned(message.other, message.value);
}

bool onChainAck(OwnerEntry& entry, const Message& message) {
  if (!entry.chain || (entry.frame->holdsToken() && entry.chain->contains(message.sender))) return false;
  entry.chain->acknowledge(message.sender);
  return true;
}

bool onChainQuestion(BorrowEntry& entry, const Message& message) {
  if (!entry.entityAs<CellConst>() && !entry.entityAs<LockConst>()) return false;
  entry.sendHome({.kind = MessageKind::ChainAnswer,
                  .other = message.other,
                  .number = static_cast<uint32_t>(answerOf(entry))});
  return true;
}

bool onChainAnswer(OwnerEntry& entry, const Message& message) {
  return entry.chain && entry.chain->answer(message.sender, ChainAnswer{message.number}, message.other);
}
