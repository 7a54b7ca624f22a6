// Operations on a distributed entity that cannot be done yet: they wait for a token, an answer, or room on
// the connection. The thread waits meanwhile for a control variable, whose value tells it how to go on.
#pragma once

#include <list>

#include "include/qx_types.h"
#include "libdp/site.h"

struct ThreadRecord;

enum class OpKind {
  // On a cell.
  Exchange,
  Read,
  RemoteRead,  // For another site.

  // On a field of the record in a cell, which is an object's state.
  Assign,
  Access,
  ReadAttribute,  // Like Read, it does not fetch the token.
  ObjectExchange,

  Send,
  Lock,
  Forward,  // Where a lock's token leaves, among those who wait for the lock.
};

struct PendingOp {
  bool isRead() const { return kind == OpKind::Read || kind == OpKind::ReadAttribute; }

  // Lets the thread go on. The action is unit, unify(A B) or exception(E).
  void resume(TermWord action) const;

  // How a fault handler is told of it.
  TermWord term() const;

  // Makes its thread try it again. False for a kind that cannot be tried again.
  bool retry(TermWord entity) const;

  // Lets the thread go on without it. The operation is still done when it can be, for no thread.
  void release();

  OpKind kind;
  TermWord feature = 0;
  TermWord result = 0;  // What receives the old content.
  TermWord value = 0;   // The new content, or a port's message.
  SiteRef reader = nullptr;

  // A thread that has ended is dropped by the collector, with all that was local to its space.
  ThreadRecord* thread = nullptr;
  TermWord waitVar = 0;
};

// The oldest comes first.
using PendingOps = std::list<PendingOp>;

// Queues the operation of the running thread, and answers the status that makes the thread wait.
BuiltinStatus appendWaitingOp(PendingOps& ops, PendingOp op);
PendingOp popPendingOp(PendingOps& ops);
void copyPendingOps(PendingOps& ops);

TermWord makeExceptionAction(TermWord exception);

// For an answer that may have to wait, or may fail.
void unifyInNewThread(TermWord a, TermWord b);
