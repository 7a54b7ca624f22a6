/*
 * Passes problems that show at an entity's home on to the sites that watch for them, and tells
 * them when a problem is over. An ask message is answered at once, leaves a node in the entity's
 * registry, or does both; tellProblem and tellProblemOver later walk the nodes and send what has
 * changed for each. On the receiving site the message ends in setConditions, which tellError calls
 * directly when the watcher is the home itself.
 */
#include "libdp/error_registry.h"

#include <algorithm>

#include "libdp/token_chain.h"
#include "libdp/watchers.h"

void ErrorRegistry::unregisterProblemWatcher(const Site* site, FaultConditions watched) {
  const auto node = std::ranges::find_if(
      nodes_, [=](const Node& each) { return each.site == site && each.watched == watched; });
  if (node != nodes_.end()) nodes_.erase(node);
}

void ErrorRegistry::tellProblem(OwnerEntry& entry, FaultConditions conditions) {
  for (Node& node : nodes_) {
    // A node that watches 3 and was told 1 gets 2 as news when conditions is 3, so PermFail goes
    // out alone.
    const FaultConditions news = conditions & node.watched & ~node.told;
    node.told |= news;
    if (news != 0) tellError(entry, node.site, news, true);
  }
  // Erased after the loop, as removal inside it would upset the iteration. Without a node, the
  // site gets no later message that the problem is over.
  std::erase_if(nodes_, [](const Node& node) { return (node.told & PermanentProblems) != 0; });
}

void ErrorRegistry::tellProblemOver(OwnerEntry& entry, FaultConditions conditions) {
  for (Node& node : nodes_) {
    const FaultConditions over = node.told & conditions;
    // Clearing the bits lets the same problem be told again if it returns.
    node.told &= ~over;
    if (over != 0) tellError(entry, node.site, over, false);
  }
}

void tellError(OwnerEntry& entry, Site* site, FaultConditions conditions, bool on) {
  if (site->isOwn()) return setConditions(entry, conditions, on);
  entry.send(site, {.kind = MessageKind::TellError, .number = conditions, .flag = on});
}

// The placeholder of an object asks too, as a variable does, but there is nothing to tell it.
bool onAskError(OwnerEntry& entry, const Message& message) {
  const FaultConditions watched = message.number;
  // Nothing can follow a lost token, so the answer disregards `watched` and no node is kept.
  if (entry.chain && entry.chain->isLost()) {
    tellError(entry, message.sender, PermFail | PermSome, true);
  } else if (entry.chain && entry.chain->hasToldPermProblem() && (watched & PermSome) != 0) {
    tellError(entry, message.sender, PermSome, true);
  } else if (entry.kind == EntryKind::Variable) {
    const FaultConditions present = watched & conditionsOfTerm(entry.entity);
    if (present != 0) tellError(entry, message.sender, present, true);
    entry.errorRegistry.registerProblemWatcher(message.sender, watched);
  } else if (entry.chain && watched != 0) {
    entry.errorRegistry.registerProblemWatcher(message.sender, watched);
  }
  return true;
}

bool onUnaskError(OwnerEntry& entry, const Message& message) {
  if (entry.chain) entry.errorRegistry.unregisterProblemWatcher(message.sender, message.number);
  return true;
}

bool onTellError(BorrowEntry& entry, const Message& message) {
  // Bits that belong in a specification alone, 64 and 128, make it return false before any
  // condition is set.
  if ((message.number & ~(SiteProblems | RemoteProblems)) != 0) return false;
  setConditions(entry, message.number, message.flag);
  return true;
}
