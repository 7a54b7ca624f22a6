/*
 * Counts the credit that this site holds for entities of other sites, and keeps one entry for each
 * of them under its home and index. An entry is plain while it pays with primary credit from the
 * owner. When that runs short it pays with another site's secondary credit or mints its own, and
 * minted_ counts what is out until it comes back. A new entry starts as Retained, gets a proxy,
 * and is retired again when the proxy is bound or dropped. freeIfRetired then gives the credit
 * back and removes the entry, which works only once nothing minted is out.
 */
#include "libdp/borrow_table.h"

#include <algorithm>

#include "libdp/token_frame.h"
#include "memory/low_allocator.h"
#include "support/config.h"
#include "support/diagnostics.h"

// The table is never deleted, so no destructor of it runs at exit.
BorrowTable& borrowTable = *new BorrowTable;

namespace {

// What a borrower has beyond this goes back to the owner.
constexpr int32_t BorrowCreditCap = 0x80000;

// It asks for more when it falls to this.
constexpr int32_t AskCreditThreshold = 16;

// What it gives to a reference for a third site: the first if it can.
constexpr int32_t ForwardCredit = 128;
constexpr int32_t ScarceForwardCredit = 2;

// It never gives away the primary credit that backs what it may mint.
constexpr int32_t ReserveCredit = 2;

}  // namespace

void* BorrowEntry::operator new(size_t size) { return lowAlloc(size); }

void BorrowEntry::operator delete(void* block, size_t size) { lowFree(block, size); }

void BorrowEntry::attach(SituatedConst* proxy, TertiaryState state) {
  // The state goes into the low bits of the entry's address, which must therefore be zero.
  // BorrowEntry::of masks them out again.
  proxy->home = toWord(this) | static_cast<uint32_t>(state);
  kind = EntryKind::Tertiary;
  entity = proxy->term();
}

// Giving.

Credit BorrowEntry::giveReferenceCredit() {
  if (isPersistent) return {PersistentCredit, nullptr};
  for (const int32_t amount : {ForwardCredit, ScarceForwardCredit}) {
    // With 130 primary units it gives 128 and keeps 2. With 129 it can give only 2. With 3 neither
    // amount leaves the reserve, so the reference is paid with secondary credit.
    if (!isExtended() && primary_ - amount >= ReserveCredit) return givePrimary(amount);
  }
  return giveSecondary(ForwardCredit, ReferenceCredit);
}

// With 3 units it gives one and keeps 2. The next call finds only the reserve and turns to
// secondary credit.
Credit BorrowEntry::giveUnit() {
  if (isPersistent) return {1, nullptr};
  return !isExtended() && primary_ > ReserveCredit ? givePrimary(1) : giveSecondary(1, 1);
}

Credit BorrowEntry::givePrimary(int32_t amount) {
  // It asks only on crossing the threshold: going from 17 to 16 sends a request, going from 16 to
  // 15 sends no second one.
  const bool hadEnough = primary_ > AskCreditThreshold;
  primary_ -= amount;
  if (hadEnough && primary_ <= AskCreditThreshold) askForCredit();
  return {amount, nullptr};
}

// One unit of foreign credit stays, to back what is minted after it.
Credit BorrowEntry::giveSecondary(int32_t foreignAmount, int32_t mintedAmount) {
  if (minted_ == 0 && foreign_ > foreignAmount) {
    foreign_ -= foreignAmount;
    return {foreignAmount, foreignSite_};
  }
  minted_ += mintedAmount;
  return {mintedAmount, mySite};
}

// Receiving.

bool BorrowEntry::receiveCredit(Credit credit) {
  // Persistent credit is not counted, so there is nothing to add and nothing to refuse.
  if (isPersistent || credit.amount == PersistentCredit) return true;
  if (credit.site) return addSecondary(credit);
  addPrimary(credit.amount);
  return true;
}

// While the entry is plain, it is the credit before the addition that is held against the cap.
void BorrowEntry::addPrimary(int32_t amount) {
  const int64_t sum = int64_t{primary_} + amount;
  // With minted credit out, 0x80000 and 100 more leaves 0x80000 and sends 100 home. A plain entry
  // keeps all 0x80100, and the next addition trims it.
  const bool isCapped = (minted_ > 0 ? sum : primary_) > BorrowCreditCap;
  primary_ = isCapped ? BorrowCreditCap : static_cast<int32_t>(sum);
  if (isCapped) returnCredit(home, index, {static_cast<int32_t>(sum - BorrowCreditCap), nullptr});
  if (minted_ == 0) returnForeignCredit();
}

bool BorrowEntry::addSecondary(Credit credit) {
  if (credit.site->isOwn()) {
    // More cannot come back than was minted, so such a message is rejected before it changes the
    // count.
    if (minted_ == 0 || credit.amount > minted_) return QX_warning("sec credit error"), false;
    minted_ -= credit.amount;
    if (minted_ == 0 && (primary_ > ReserveCredit || primary_ == 0)) returnForeignCredit();
  } else if (credit.site == foreignSite_ && credit.amount <= FullCredit - foreign_) {
    foreign_ += credit.amount;
  } else {
    // An entry keeps secondary credit of one foreign site at a time. Credit of another site, or
    // more than FullCredit in sum, is passed on instead.
    returnCredit(home, index, credit);
  }
  return true;
}

void BorrowEntry::returnForeignCredit() {
  if (foreignSite_)
    returnCredit(home, index, {std::exchange(foreign_, 0), std::exchange(foreignSite_, nullptr)});
}

bool BorrowEntry::returnAllCredit() {
  // The entry has to outlive its minted credit, because an OwnerSecCredit that finds no entry is
  // rejected.
  if (minted_ > 0) return false;
  returnForeignCredit();
  if (primary_ > 0) returnCredit(home, index, {std::exchange(primary_, 0), nullptr});
  return true;
}

// Leaving.

void BorrowEntry::askForProblems(FaultConditions conditions) {
  const FaultConditions before = std::exchange(askedProblems_, conditions);
  if (conditions == before) return;
  // The old request is withdrawn before the new one is made. For a tertiary, even an empty set of
  // conditions is sent.
  if (before != 0) sendHome({.kind = MessageKind::UnaskError, .number = before});
  if (conditions != 0 || kind == EntryKind::Tertiary)
    sendHome({.kind = MessageKind::AskError, .number = conditions});
}

void BorrowEntry::retire(TermWord value) {
  kind = EntryKind::Retained;
  entity = value;
  askedProblems_ = 0;
}

void BorrowEntry::dropProxy() {
  // The messages go first, since retire clears both the conditions and the kind that they depend
  // on.
  if (askedProblems_ != 0) sendHome({.kind = MessageKind::UnaskError, .number = askedProblems_});
  if (kind == EntryKind::Variable) sendHome({MessageKind::Deregister});
  frame.reset();
  retire(0);
}

// The table.

BorrowEntry* BorrowTable::find(const Site* home, uint32_t index) const {
  const auto row = index_.find({home, index});
  return row == index_.end() ? nullptr : row->second;
}

// There must be no entry for this home and index yet: its row in the index would be overwritten.
BorrowEntry& BorrowTable::newEntry(Site* home, uint32_t index, Credit credit) {
  if (used() == entries_.capacity()) {
    growTable("Memory allocation: Borrow Table growth not possible", [this] {
      setRoom(used() == 0 ? EngineConfig{}.defaultBorrowTableSize : grownTableSize(used()));
    });
  }
  BorrowEntry& entry = *entries_.emplace_back(std::make_unique<BorrowEntry>(home, index));
  index_[{home, index}] = &entry;
  entry.slot_ = used() - 1;
  entry.retire(0);
  entry.isPersistent = credit.amount == PersistentCredit;
  if (entry.isPersistent) return entry;
  (credit.site ? entry.foreign_ : entry.primary_) = credit.amount;
  entry.foreignSite_ = credit.site;
  // An entry that came with secondary credit has no primary units at all, so it asks too.
  if (entry.primary_ <= AskCreditThreshold) entry.askForCredit();
  return entry;
}

void BorrowTable::freeIfRetired(BorrowEntry& entry) {
  if (entry.kind != EntryKind::Retained || !entry.returnAllCredit()) return;
  index_.erase({entry.home, entry.index});
  // The last entry moves into the gap: freeing slot 1 of 4 puts the entry of slot 3 there. The
  // reference is dead afterwards.
  entries_.back()->slot_ = entry.slot_;
  std::swap(entries_[entry.slot_], entries_.back());
  entries_.pop_back();
}

void BorrowTable::sweep() {
  // forEach goes from the last slot down, so an entry that is moved into a gap has been visited
  // already.
  forEach([this](BorrowEntry& entry) {
    if (!std::exchange(entry.isMarked, false)) entry.dropProxy();
    freeIfRetired(entry);
  });
  const size_t room = entries_.capacity();
  if (room > 0 && std::cmp_less(used() * 100 / room, config.tableLowLimit)) {
    const size_t wanted = std::max<size_t>(used() + config.tableBuffer, config.defaultBorrowTableSize);
    if (wanted < room) setRoom(wanted);
  }
}

void BorrowTable::setRoom(size_t room) {
  // reserve never lowers the capacity, so the vector is shrunk first. The entries themselves stay
  // where they are, and pointers to them remain valid.
  entries_.shrink_to_fit();
  entries_.reserve(room);
  index_.rehash(room);
}

bool onOwnerSecCredit(BorrowEntry& entry, const Message& message) {
  // Naming this site makes it count against minted_, while a null site in onBorrowCredit means
  // primary credit.
  return entry.receiveCredit({message.credit, mySite});
}

bool onBorrowCredit(BorrowEntry& entry, const Message& message) {
  return entry.receiveCredit({message.credit, nullptr});
}
