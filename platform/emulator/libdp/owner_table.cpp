#include "libdp/owner_table.h"

#include <algorithm>

#include "libdp/exporting.h"
#include "libdp/token_chain.h"
#include "support/config.h"

OwnerTable& ownerTable = *new OwnerTable;

OwnerEntry::OwnerEntry(uint32_t index) : TableEntry(mySite, index) {}

OwnerEntry::~OwnerEntry() = default;

Credit OwnerEntry::give(int32_t amount) {
  creditOut_ += amount;
  return {amount, nullptr};
}

bool OwnerEntry::receiveCredit(Credit credit) {
  if (isPersistent) return true;
  if (credit.site) {
    if (credit.site->isOwn()) return false;
    returnCredit(home, index, credit);
    return true;
  }
  if (credit.amount < 0 || credit.amount > creditOut_) return false;
  creditOut_ -= credit.amount;
  return true;
}

OwnerTable::OwnerTable() { resize(EngineConfig{}.defaultOwnerTableSize); }

OwnerEntry& OwnerTable::newEntry(EntryKind kind, TermWord entity) {
  if (freeIndices_.empty())
    growTable("Memory allocation: Owner Table growth not possible",
              [this] { resize(grownTableSize(size())); });
  const uint32_t index = freeIndices_.back();
  freeIndices_.pop_back();
  OwnerEntry& entry = *(entries_[index] = std::make_unique<OwnerEntry>(index));
  entry.kind = kind;
  entry.entity = entity;
  return entry;
}

void OwnerTable::freeEntry(OwnerEntry& entry) {
  freeIndices_.push_back(entry.index);
  entries_[entry.index].reset();
}

OwnerEntry& OwnerTable::exportValue(TermWord value) {
  const auto [row, isNew] = valueExportTable_.try_emplace(value);
  OwnerEntry* entry = isNew ? nullptr : find(row->second);
  if (!entry || entry->kind != EntryKind::Value || qx_follow(entry->entity) != value) {
    entry = &newEntry(EntryKind::Value, value);
    row->second = entry->index;
  }
  return *entry;
}

void OwnerTable::sweep() {
  forEach([](OwnerEntry& entry) { entry.isMarked = false; });
  for (const auto& [oldValue, index] : std::exchange(valueExportTable_, {})) {
    const OwnerEntry* entry = find(index);
    if (entry && entry->kind == EntryKind::Value) valueExportTable_[qx_follow(entry->entity)] = index;
  }
  if (size() != static_cast<size_t>(config.defaultOwnerTableSize)) resize(compactedSize());
}

// The lowest free index is used first, so that the end of the table empties.
void OwnerTable::resize(size_t size) {
  const bool shrinks = size < entries_.size();
  entries_.resize(size);
  freeIndices_.clear();
  for (size_t index = size; index-- > 0;) {
    if (!entries_[index]) freeIndices_.push_back(index);
  }
  if (shrinks) {
    entries_.shrink_to_fit();
    freeIndices_.shrink_to_fit();
  }
}

size_t OwnerTable::compactedSize() const {
  const size_t least = std::max(config.defaultOwnerTableSize, 1);
  if (size() < least) return least;
  if (std::cmp_greater_equal(used() * 100 / size(), config.tableLowLimit)) return size();

  size_t end = size();
  while (end > 0 && !entries_[end - 1]) --end;
  const bool hasHoles = std::cmp_greater_equal(end - used(), config.tableBuffer);
  const size_t wanted = end + (hasHoles ? 1 : config.tableBuffer);
  const bool isWorthwhile =
      wanted < size() && std::cmp_greater(size() - wanted, config.tableWorthwhileRealloc);
  return wanted > least && isWorthwhile ? wanted : size();
}

bool onAskForCredit(OwnerEntry& entry, const Message& message) {
  sendMessage(message.sender, {.kind = MessageKind::BorrowCredit,
                               .home = entry.home,
                               .index = entry.index,
                               .credit = entry.giveReferenceCredit().amount});
  return true;
}

bool onOwnerCredit(OwnerEntry& entry, const Message& message) {
  if (!entry.receiveCredit({message.credit, nullptr})) return false;
  localizeIfUnshared(entry);
  return true;
}
