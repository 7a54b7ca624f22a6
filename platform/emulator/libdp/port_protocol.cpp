/*
 * Carries sends to ports of other sites, and delivers the messages that arrive for ports of this
 * one. sendToPortProxy sends at once if it can, and otherwise queues the operation in the entry's
 * pending list, where its thread waits. releasePendingSends later works that list off from the
 * front and wakes each thread with unit or an exception. Both go through sendPortMessage, which
 * pays for the message with the entry's credit.
 */
#include "libdp/port_protocol.h"

#include "builtins/args.h"
#include "builtins/ports.h"
#include "builtins/registry.h"
#include "libdp/flow_control.h"
#include "libdp/watchers.h"
#include "machine/exception.h"
#include "pickle/pickle_error.h"

namespace {

// The exception for a message that cannot travel, or 0 when it has been sent.
TermWord sendPortMessage(BorrowEntry& entry, TermWord value) {
  const Message message = entry.paid({.kind = MessageKind::PortSend, .value = value});
  const TermWord nogoods = sendMessageUnlessNogoods(entry.home, message);
  if (nogoods == atoms::nil) return 0;
  // The message was paid for but not sent, so its unit goes back to the entry, under the site that
  // minted it.
  entry.receiveUnit(message.creditSite);
  return makePickleError("portSend:resources", "Resources found during send to port",
                         {{"Resources", nogoods}, {"Port", entry.entity}});
}

// A site that has only just failed has not given its ports their conditions yet.
bool hasProblem(const BorrowEntry& entry) {
  return conditionsOf(entry.tertiary()) != 0 || entry.home->isFailed();
}

BuiltinStatus BIstartTmp(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.integer(0).status);
  return args.integer(1).status;
}

}  // namespace

void makeStartTmp() { registerBuiltin(BuiltinConst::make("startTmp", 2, 0, BIstartTmp, true)); }

BuiltinStatus sendToPortProxy(PortConst* port, TermWord message) {
  BorrowEntry& entry = BorrowEntry::of(port);
  // A send to a port with a problem is still queued below, behind any earlier ones.
  if (hasProblem(entry)) {
    queueDeferredEvent(port);
  } else if (entry.pending.empty() && canSendTo(entry.home)) {
    const TermWord exception = sendPortMessage(entry, message);
    return exception ? raiseDebug(exception) : StatusProceed;
  } else {
    holdPort(entry);
  }
  return appendWaitingOp(entry.pending, {.kind = OpKind::Send, .value = message});
}

void releasePendingSends(BorrowEntry& entry) {
  while (!entry.pending.empty()) {
    // Asked anew for each message, since the send before it may have filled the connection or
    // found the site failed.
    if (hasProblem(entry)) return entityConditionsChanged(entry.tertiary());
    if (!canSendTo(entry.home)) return holdPort(entry);
    const PendingOp op = popPendingOp(entry.pending);
    const TermWord exception = sendPortMessage(entry, op.value);
    // A message that cannot travel raises the exception in its own thread, and the loop goes on
    // with the next.
    op.resume(exception ? makeExceptionAction(exception) : names::unit);
  }
}

// False when the entry holds something other than a port.
bool onPortSend(OwnerEntry& entry, const Message& message) {
  PortConst* port = entry.entityAs<PortConst>();
  if (port) portSendLocal(port, message.value);
  return port;
}
