// The entities of other sites that this one knows, and the credit that it holds for them.
#pragma once

#include <unordered_map>
#include <vector>

#include "libdp/fault_conditions.h"
#include "libdp/table_entry.h"

// It comes from the non-moving allocator, so that a proxy's home word can point to it.
class BorrowEntry final : public TableEntry {
 public:
  using TableEntry::TableEntry;

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // Of a proxy or a frame. A space's proxy is no tertiary, but keeps its entry in its home word all the same.
  static BorrowEntry& of(const SituatedConst* entity) {
    return *fromWord<BorrowEntry>(entity->home & ~SituatedConst::StateBits);
  }

  // Makes a constant this entry's proxy or frame.
  void attach(SituatedConst* proxy, TertiaryState state);

  Credit giveReferenceCredit() override;
  Credit giveUnit() override;
  bool receiveCredit(Credit credit) override;

  void sendHome(const Message& message) { send(home, message); }

  // Tells the owner which problems this site wants to hear of now.
  void askForProblems(FaultConditions conditions);

  // The proxy has served: it has got this value, or with 0 it has been dropped. The entry stays until
  // BorrowTable::freeIfRetired.
  void retire(TermWord value);

  // Tells the owner that the proxy is gone, and retires.
  void dropProxy();

  // Gives all credit back, unless some that was minted here is still out.
  bool returnAllCredit();

  // In a collection: it is kept even if the program does not reach it.
  bool isRoot = false;

 private:
  friend class BorrowTable;

  // It pays with secondary credit.
  bool isExtended() const { return minted_ > 0 || foreignSite_; }

  Credit givePrimary(int32_t amount);
  Credit giveSecondary(int32_t foreignAmount, int32_t mintedAmount);
  void addPrimary(int32_t amount);
  bool addSecondary(Credit credit);
  void returnForeignCredit();
  void askForCredit() { sendHome({MessageKind::AskForCredit}); }

  int32_t primary_ = 0;
  int32_t foreign_ = 0;  // Secondary credit of another site.
  SiteRef foreignSite_;
  int64_t minted_ = 0;  // Secondary credit of this site that is out.
  FaultConditions askedProblems_ = 0;
  size_t slot_ = 0;
};

class BorrowTable {
 public:
  BorrowEntry* find(const Site* home, uint32_t index) const;

  // An entry without a proxy yet, which asks for more credit at once if it has been given little.
  BorrowEntry& newEntry(Site* home, uint32_t index, Credit credit);

  void freeIfRetired(BorrowEntry& entry);

  // The visited entry may be freed.
  template <class Visit>
  void forEach(Visit visit) const {
    for (size_t slot = entries_.size(); slot-- > 0;) visit(*entries_[slot]);
  }

  size_t used() const { return entries_.size(); }

  // After a collection: drops the proxies that it has not reached.
  void sweep();

 private:
  using Key = std::pair<const Site*, uint32_t>;
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return reinterpret_cast<uintptr_t>(key.first) * 31 + key.second;
    }
  };

  void setRoom(size_t room);

  std::vector<std::unique_ptr<BorrowEntry>> entries_;
  std::unordered_map<Key, BorrowEntry*, KeyHash> index_;
};

extern BorrowTable& borrowTable;

bool onOwnerSecCredit(BorrowEntry& entry, const Message& message);
bool onBorrowCredit(BorrowEntry& entry, const Message& message);
