/*
 * Parks a thread on a control variable while its operation cannot be done, and wakes it by binding
 * that variable to an action. appendWaitingOp queues the record and suspends the running thread;
 * whoever serves the queue takes the oldest record with popPendingOp, does the work and calls
 * resume. The queues hold threads and terms of the heap, so copyPendingOps has to run over them at
 * a collection.
 */
#include "libdp/pending_op.h"

#include "gc/copy.h"
#include "machine/unify.h"
#include "terms/record.h"

// Does nothing without a control variable, so an operation that was released can still be
// completed and resumed like the rest.
void PendingOp::resume(TermWord action) const {
  if (waitVar) qx_bindVarUntrailed(waitVar, action);
}

TermWord PendingOp::term() const {
  const auto operation = [](const char* label, std::initializer_list<TermWord> fields) {
    return qx_makeTuple(qx_atomFromString(label), fields);
  };
  switch (kind) {
    case OpKind::Exchange: return operation("cellExchange", {result, value});
    case OpKind::Read: return operation("cellAccess", {result});
    case OpKind::Assign: return operation("objectAssign", {feature, value});
    case OpKind::Access:
    case OpKind::ReadAttribute: return operation("objectAccess", {feature, result});
    case OpKind::ObjectExchange: return operation("objectExchange", {feature, value, result});
    case OpKind::Send: return operation("send", {value});
    default: return atoms::lock;
  }
}

// The attribute builtins find the state through the thread's self.
bool PendingOp::retry(TermWord entity) const {
  // Needs a thread, which release() takes away. The call is just pushed here, and runs once the
  // thread goes on.
  TaskStack* stack = thread->stack;
  switch (kind) {
    case OpKind::Send: return stack->pushCall(builtinCache.portSend, {entity, value}), true;
    case OpKind::Exchange: return stack->pushCall(builtinCache.cellExchange, {entity, value, result}), true;
    case OpKind::Assign: return stack->pushCall(builtinCache.objectAssign, {feature, value}), true;
    case OpKind::Access: return stack->pushCall(builtinCache.atRedo, {feature, result}), true;
    default: return false;
  }
}

// The variable is bound before it is cleared; the other way round the thread would wait for ever.
void PendingOp::release() {
  resume(names::unit);
  thread = nullptr;
  waitVar = 0;
}

// The variable belongs to the top level, so that the thread's space does not count as stable meanwhile.
BuiltinStatus appendWaitingOp(PendingOps& ops, PendingOp op) {
  op.thread = machine.currentThread;
  op.waitVar = qx_makeVariable(machine.rootBoard);
  // The variable is read from the queued record, since op has been moved from.
  qx_suspendOn(ops.emplace_back(std::move(op)).waitVar);
  return qx_suspendViaCall2();
}

// The queue must not be empty.
PendingOp popPendingOp(PendingOps& ops) {
  PendingOp first = std::move(ops.front());
  ops.pop_front();
  return first;
}

void copyPendingOps(PendingOps& ops) {
  for (PendingOp& op : ops) {
    op.thread = qx_gcThread(op.thread);
    for (TermWord* term : {&op.feature, &op.result, &op.value, &op.waitVar}) qx_gcTerm(term);
  }
  // A read changes nothing, and that of a space which has failed may hold terms that are gone.
  std::erase_if(ops, [](const PendingOp& op) { return op.isRead() && !op.thread; });
}

TermWord makeExceptionAction(TermWord exception) { return qx_makeTuple(atoms::exception, {exception}); }

// With a free variable on either side the binding is made at once. Otherwise, as with 3 and 5, a
// new thread runs the unification, so that a failure or a wait hits that thread and not the
// caller.
void unifyInNewThread(TermWord a, TermWord b) {
  if (qx_isFreeVar(qx_deref(a)) || qx_isFreeVar(qx_deref(b))) {
    qx_unifyTerms(a, b);
  } else {
    qx_newRunnableThread(machine.currentBoard)->stack->pushCall(builtinCache.unify, {a, b});
  }
}
