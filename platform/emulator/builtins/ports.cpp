// The module Port.
#include "builtins/ports.h"

#include "builtins/args.h"
#include "machine/distribution_hooks.h"
#include "machine/future.h"
#include "machine/unify.h"

namespace {

// For a stream that other sites read, or that native code has made. The stream is extended first and the
// message told afterwards, so that a message which cannot travel does not break the stream.
[[gnu::cold, gnu::noinline]] void extendSharedStream(TermWord end, TermWord pair) {
  const TermWord element = qx_makeVariable();
  const TermWord message = std::exchange(qx_pair(pair)->head, element);
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(end, cell);
  if (qx_isVarObject(word) && qx_varStatus(word) == VarStatus::Future) {
    qx_varAssign(qx_varObject(word), cell, pair);
  } else {
    qx_unifyInThread(end, pair);
  }
  qx_unifyInThread(element, message);
}

BuiltinStatus BIportNew(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const auto* port = heapNew<PortConst>(machine.currentBoard, qx_makeFuture(machine.currentBoard));
  return args.resultAfter(qx_unifyTerms(args[0], port->stream), 1, port->term());
}

[[gnu::flatten]] BuiltinStatus BIportSend(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(port, args.constant<PortConst>(0, "Port"));
  return portSend(port, args[1]);
}

}  // namespace

void portSendLocal(PortConst* port, TermWord message) {
  // The new future lies in the pair's own tail, so that a reader follows no reference from pair to pair.
  const TermWord pair = qx_makePair(message, freeListNew<Future>(machine.currentBoard, TermWord{0})->word());
  const TermWord end = std::exchange(port->stream, qx_tail(pair));
  TermWord* cell = nullptr;
  VarObject* future = qx_varObjectOfKind(qx_deref(end, cell), VarKindFuture);
  if (!future || future->isExported()) return extendSharedStream(end, pair);
  // The port has moved on to the new end, so a shallow guard around the send must neither undo the binding
  // nor keep it from the stream's readers.
  const HeapMark guard = machine.guardMark;
  machine.setGuardMark({});
  qx_bindVarObject(future, cell, pair);
  machine.setGuardMark(guard);
}

BuiltinStatus portSend(PortConst* port, TermWord message) {
  QX_TRY(requireLocal(port, atoms::port));
  if (port->state() == TertiaryState::Proxy) return distributionHooks.portSend(port, message);
  portSendLocal(port, message);
  return StatusProceed;
}

BuiltinStatus QX_send(TermWord port, TermWord message) {
  auto* target = qx_as<PortConst>(qx_deref(port));
  return target ? portSend(target, message) : StatusProceed;
}

const BuiltinDescriptor* mod_int_Port() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<isConstOf<PortConst>>},
      {"new", 1, 1, BIportNew},
      {"send", 2, 0, BIportSend},
      {},
  };
  return Table;
}
