// Variables that several sites know. The home keeps a manager, and every other site a proxy that registers
// with it. A proxy surrenders a binding to the manager and waits; the first binding to get there holds, and
// the manager tells it to all proxies.
#pragma once

#include "libdp/borrow_table.h"
#include "libdp/owner_table.h"
#include "libdp/watchers.h"
#include "machine/variable.h"

class DistVariable : public ExtVar {
 public:
  // The variable that a dereferenced word holds, if it is one of these; else null.
  static DistVariable* in(TermWord word);

  void gcRecurse() override;
  BuiltinStatus unify(TermWord* cell, TermWord* otherCell, bool tentative) override;
  bool valid(TermWord /*value*/) override { return true; }
  void dispose() override;
  BuiltinStatus addSusp(TermWord* cell, Suspension suspension, bool registerOuter) override;
  int suspCount() override { return qx_suspensionListCount(suspensions); }
  BuiltinStatus assign(TermWord* cell, TermWord value, bool tentative) override {
    return bind(cell, value, tentative);
  }

  // Binds it here for good, and passes its watchers on to the value. The object is gone then.
  void become(TermWord value);

  TableEntry* entry;
  Low<WatchInfo> watchInfo = nullptr;
  bool isFuture;

 protected:
  DistVariable(TableEntry& entry, bool isFuture)
      : ExtVar(machine.rootBoard), entry(&entry), isFuture(isFuture) {}

  // How a fault handler is told that a thread waits for it.
  virtual TermWord waitOperation() const { return atoms::wait; }

  // Something has begun to wait for it.
  virtual void need(TermWord* /*cell*/) {}
};

// Of the variable word of any other variable: whether it is free or a future.
bool canGlobalize(TermWord word);
DistVariable* globalizeVariable(TermWord* cell);

// False when it has watchers or problems, and so must stay a manager.
bool localizeVariable(OwnerEntry& entry);

// Starts the request of a by-need future. True when that has bound it.
bool triggerVariable(TermWord* cell);

void makeProxyVariable(BorrowEntry& entry, bool isFuture);

// The site is about to get a reference that says it need not register.
void preRegister(OwnerEntry& entry, Site* site);

// Whether an answer for a borrowed variable would wake something.
bool isAwaited(const BorrowEntry& entry);

bool onRegister(OwnerEntry& entry, const Message& message);
bool onDeregister(OwnerEntry& entry, const Message& message);
bool onSurrender(OwnerEntry& entry, const Message& message);
bool onIsDet(OwnerEntry& entry, const Message& message);
bool onRedirect(BorrowEntry& entry, const Message& message);
bool onAcknowledge(BorrowEntry& entry, const Message& message);
bool onRequested(BorrowEntry& entry, const Message& message);
