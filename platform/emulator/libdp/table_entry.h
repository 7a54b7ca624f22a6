// What this site knows about a distributed entity: an entry of the owner table at the entity's home, and of
// the borrow table everywhere else. Entries lie outside the heap and never move.
//
// Entities are reclaimed by credit. Every reference and every message carries some of an entity's credit,
// which comes from the owner and in the end returns there; when all is back, no other site knows the entity.
// A borrower that runs short mints *secondary* credit, which returns to it, and keeps some primary credit
// until it has.
#pragma once

#include <new>

#include "libdp/message.h"
#include "libdp/pending_op.h"
#include "support/diagnostics.h"
#include "terms/const_object.h"

class TokenFrame;

// What a reference from the owner carries, and an answer to a request for credit.
inline constexpr int32_t ReferenceCredit = 0x4000;

// The credit of a reference to an entity that is never reclaimed.
inline constexpr int32_t PersistentCredit = -1;

struct Credit {
  int32_t amount;
  Site* site;  // Who minted it; null for primary credit.
};

enum class EntryKind {
  Variable,     // The entity is the reference to a manager or a proxy variable.
  Placeholder,  // At a borrower: the reference to the variable that stands for an object.
  Tertiary,
  Value,     // At the owner: a value that cannot be copied, or a variable that has been bound.
  Retained,  // At a borrower: it only waits for its secondary credit. The entity is a value that arrived, or
             // 0.
};

class TableEntry {
 public:
  TableEntry(Site* home, uint32_t index);
  TableEntry(const TableEntry&) = delete;
  TableEntry& operator=(const TableEntry&) = delete;
  virtual ~TableEntry();

  // Of an entity that is not local.
  static TableEntry& of(const Tertiary* entity);

  bool isOwner() const { return home->isOwn(); }

  // The entity, if it is of that type.
  template <class T>
  T* entityAs() const {
    return kind == EntryKind::Tertiary ? qx_as<T>(entity) : nullptr;
  }
  Tertiary* tertiary() const { return static_cast<Tertiary*>(qx_constObject(entity)); }

  // Credit for a reference that leaves, and for a message or a reference that goes home.
  virtual Credit giveReferenceCredit() = 0;
  virtual Credit giveUnit() = 0;

  // False, with nothing counted, for credit that cannot exist.
  virtual bool receiveCredit(Credit credit) = 0;
  bool receiveUnit(Site* creditSite) { return receiveCredit({1, creditSite}); }

  // Makes a message one about this entity, and pays for it.
  Message paid(Message message);
  void send(Site* destination, const Message& message) { sendMessage(destination, paid(message)); }

  // In a collection: copies the entity and all that waits here.
  void keepAlive();

  const SiteRef home;
  const uint32_t index;  // In the home's table.
  EntryKind kind = EntryKind::Tertiary;
  bool isPersistent = false;  // Its credit is never counted.
  bool isMarked = false;
  TermWord entity = 0;
  PendingOps pending;
  std::unique_ptr<TokenFrame> frame;  // Of a cell or lock that is no plain proxy.
};

// Sends credit back to where it came from.
void returnCredit(Site* home, uint32_t index, Credit credit);

// Gives the room that a full table grows to.
size_t grownTableSize(size_t size);

// A table that cannot grow cannot be used any further, and the process ends with the message.
template <class Grow>
void growTable(const char* failure, Grow grow) {
  try {
    grow();
  } catch (const std::bad_alloc&) {
    QX_error("%s", failure);
    qx_fatalExit();
  }
}
