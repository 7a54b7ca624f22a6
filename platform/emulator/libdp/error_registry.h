// Some problems of a cell, lock or variable show only at its home. A site that watches for them asks to be
// told, and the home keeps it in the entity's registry.
#pragma once

#include <vector>

#include "libdp/fault_conditions.h"
#include "libdp/message.h"

class BorrowEntry;
class OwnerEntry;

class ErrorRegistry {
 public:
  void registerProblemWatcher(Site* site, FaultConditions watched) { nodes_.push_back({site, watched}); }
  void unregisterProblemWatcher(const Site* site, FaultConditions watched);

  // Each site hears of a problem once. One that has heard of a permanent one is forgotten.
  void tellProblem(OwnerEntry& entry, FaultConditions conditions);
  void tellProblemOver(OwnerEntry& entry, FaultConditions conditions);

 private:
  struct Node {
    SiteRef site;
    FaultConditions watched;
    FaultConditions told = 0;
  };

  std::vector<Node> nodes_;
};

// Sets or clears conditions of the entity on a site, which may be this one.
void tellError(OwnerEntry& entry, Site* site, FaultConditions conditions, bool on);

bool onAskError(OwnerEntry& entry, const Message& message);
bool onUnaskError(OwnerEntry& entry, const Message& message);
bool onTellError(BorrowEntry& entry, const Message& message);
