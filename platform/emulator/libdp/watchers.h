// The current problems of entities, and the fault handlers and watchers that react to them.
//
// A handler is called in the thread of an operation that meets a problem, and stays installed. It takes the
// place of an operation that is about to be done; one that already waits is still done when it can be. A
// watcher runs once, in a new thread, as soon as the entity has one of its conditions. The default handler
// serves wherever an entity has none of its own.
#pragma once

#include "libdp/fault_spec.h"
#include "libdp/table_entry.h"

class DistVariable;

// These two are on the heap.

struct WatcherRecord {
  bool isHandler() const { return kind.has(WatcherFlag::Handler); }
  bool serves(const ThreadRecord* candidate) const {
    return isHandler() && (kind.has(WatcherFlag::AllThreads) || thread == candidate);
  }

  Flags<WatcherFlag> kind;
  FaultConditions conditions;
  TermWord procedure;
  Low<ThreadRecord> thread;
  Low<WatcherRecord> next = nullptr;
};

struct WatchInfo {
  Low<WatcherRecord> first = nullptr;
  FaultConditions conditions = 0;
};

inline FaultConditions conditionsOf(const WatchInfo* info) { return info ? info->conditions : 0; }
inline FaultConditions conditionsOf(const Tertiary* entity) { return conditionsOf(entity->watchers); }

// Of any term.
FaultConditions conditionsOfTerm(TermWord term);

// The port, cell, lock or object that a dereferenced word stands for, or null.
Tertiary* asWatchable(TermWord word);

// Whether a dereferenced word is a free variable or a future of a space below the top level. Only a variable
// of the top level can leave this site, and so be made distributed for a watcher: a clone of the space would
// share its owner entry, and a space that fails would leave the entry to a variable that is gone. Nothing is
// installed on such a variable, and the install says so.
bool isOfASpace(TermWord word);

// False for a second handler of the same thread, for a variable of a space, and when there is nothing to
// remove.
bool distHandlerInstall(const FaultHandlerRequest& request);
bool distHandlerDeInstall(const FaultHandlerRequest& request);

// The default handler that raises system(dp(...)).
void installFailureDefault();

// A variable that had these has been bound.
void moveWatchers(const WatchInfo* info, TermWord value);

// The operations on an object's attributes meet their problems at its state cell, which has just been made.
void mirrorAllWatchers(ObjectRecord* object);

// Adds conditions or takes them away, at a safe point. Those that are new are reacted to.
void setConditions(TableEntry& entry, FaultConditions conditions, bool on);

// Fires the watchers, and gives the operations that wait to their handlers. The second does so in the
// "defer" thread, if the entity has a problem: by then the running thread waits too.
void entityConditionsChanged(Tertiary* entity);
void queueDeferredEvent(Tertiary* entity);

// What the home of a new proxy is known to have come to, told in the "defer" thread.
void queueHomeEvent(Tertiary* proxy, SiteEvent event);

// Makes the builtin "defer", which serves the queue of deferred events, the newest first.
void makeDefer();

// For an operation that the running thread is about to do. True when a call of a handler has been queued in
// its place.
bool callOperationHandler(Tertiary* entity, const PendingOp& op);
bool variableOperationHandler(DistVariable& variable, TermWord label, TermWord argument = 0);

// For the collector.
WatchInfo* copyWatchInfo(const WatchInfo* info);
void copyDefaultHandler();
