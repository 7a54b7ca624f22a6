// The entities of this site that others know. An entity's index here is its name on the wire.
#pragma once

#include <deque>
#include <unordered_map>
#include <vector>

#include "libdp/error_registry.h"
#include "libdp/table_entry.h"

class ChainInfo;

// A site that holds a proxy of a variable, and is to be told its value.
struct InformNode {
  SiteRef site;
  bool mayPreRegister = true;  // False once the site has dropped a variable whose value held this one.
  bool isRenewed = false;      // It was registered again without asking, perhaps as it was leaving.
};

class OwnerEntry final : public TableEntry {
 public:
  explicit OwnerEntry(uint32_t index);
  ~OwnerEntry() override;

  Credit giveReferenceCredit() override { return give(ReferenceCredit); }
  Credit giveUnit() override { return give(1); }
  bool receiveCredit(Credit credit) override;

  bool hasAllCredit() const { return !isPersistent && creditOut_ == 0; }

  std::unique_ptr<ChainInfo> chain;   // Of a cell or lock.
  std::deque<InformNode> informList;  // Of a variable, the latest first.
  ErrorRegistry errorRegistry;

 private:
  Credit give(int32_t amount);

  // Wide enough that the owner never runs out.
  int64_t creditOut_ = 0;
};

class OwnerTable {
 public:
  OwnerTable();

  OwnerEntry& newEntry(EntryKind kind, TermWord entity);
  void freeEntry(OwnerEntry& entry);

  // Null for any index that is not in use.
  OwnerEntry* find(uint32_t index) const { return index < entries_.size() ? entries_[index].get() : nullptr; }

  // The entry of a value that cannot be copied, which is made if there is none.
  OwnerEntry& exportValue(TermWord value);

  // Entries may come and go meanwhile.
  template <class Visit>
  void forEach(Visit visit) const {
    for (uint32_t index = 0; index < entries_.size(); ++index) {
      if (OwnerEntry* entry = find(index)) visit(*entry);
    }
  }

  size_t size() const { return entries_.size(); }
  size_t used() const { return entries_.size() - freeIndices_.size(); }

  // After a collection.
  void sweep();

 private:
  void resize(size_t size);
  size_t compactedSize() const;

  std::vector<std::unique_ptr<OwnerEntry>> entries_;
  std::vector<uint32_t> freeIndices_;  // The next to be used is the last.

  // A row may be stale: its entry must still hold the value.
  std::unordered_map<TermWord, uint32_t> valueExportTable_;
};

extern OwnerTable& ownerTable;

bool onAskForCredit(OwnerEntry& entry, const Message& message);
bool onOwnerCredit(OwnerEntry& entry, const Message& message);
