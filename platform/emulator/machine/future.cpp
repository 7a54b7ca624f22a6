/*
 * Implements futures, which their readers cannot bind and which may carry a by-need request. The
 * first need takes the request out and either selects a feature at once or starts a thread that
 * computes the value. That thread, like the forwarder behind a future made from a variable,
 * assigns the result as the owner, past the suspension that an ordinary binding meets.
 */
#include "machine/future.h"

#include "machine/selection.h"
#include "machine/unify.h"
#include "terms/printer.h"

namespace {

// The distribution layer may have replaced the future by a variable of its own since.
BuiltinStatus assignAsOwner(TermWord future, TermWord value) {
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(future, cell);
  // A future that already is the value needs no binding. One that has been bound meanwhile is
  // unified, so that a different value is noticed.
  if (qx_follow(future) == qx_follow(value)) return StatusProceed;
  return qx_isVarObject(word) ? qx_varAssign(qx_varObject(word), cell, value) : qx_unifyTerms(future, value);
}

// These two only ever run from task-stack frames, with their arguments in order.

BuiltinStatus BIbyNeedAssign(TermWord* x, const int* /*locations*/) { return assignAsOwner(x[0], x[1]); }

BuiltinStatus forwardToFuture(TermWord* x, const int* /*locations*/) {
  // The thread runs this again after each wake-up until the variable is determined.
  return qx_isDetermined(x[0]) ? assignAsOwner(x[1], x[0]) : qx_suspendOn(x[0]);
}

TermWord byNeedAssign() {
  static const TermWord builtin = BuiltinConst::make("byNeedAssign", 2, 0, BIbyNeedAssign, true)->term();
  return builtin;
}

bool isSelection(TermWord request) { return qx_isProperRecord(qx_deref(request)); }

// A binding that may be undone must not use up the request, and the selection must not leave a trace.
bool selectOnTheSpot(Future* future, TermWord* cell, const RecordView& request) {
  if (machine.guardMark || !qx_varInCurrentSpace(future)) return false;
  TermWord field = 0;
  return selectFeature(request[0], request[1], field, false) == StatusProceed &&
         qx_futureAssign(future, cell, field);
}

}  // namespace

TermWord qx_futureOf(TermWord term) {
  term = qx_follow(term);
  if (!qx_isRef(term) || qx_varStatus(qx_deref(term)) == VarStatus::Future) return term;
  // This gives the variable an object if it has none yet, which the suspension below relies on.
  Board* home = qx_ensureVarObject(qx_refCell(term))->home();
  const TermWord future = qx_makeFuture(home);
  ThreadRecord* forwarder = qx_newThread(home);
  const TermWord arguments[] = {term, future};
  forwarder->stack->pushCFun(forwardToFuture, arguments);
  if (home == machine.currentBoard) {
    qx_varAddQuietSuspension(qx_varObject(qx_deref(term)), forwarder);
  } else {
    // In another board the forwarder is not suspended from here. It is woken, runs forwardToFuture
    // there and suspends itself if the variable is still undetermined.
    qx_wakeThread(forwarder);
  }
  return future;
}

bool qx_futureRequest(Future* future, TermWord* cell) {
  // Taking the request out first ensures that it is started at most once. The answer is true only
  // if the future has been bound on the spot; after false, the caller must still treat it as
  // unbound.
  const TermWord request = std::exchange(future->request, 0);
  if (!request) return false;
  if (isSelection(request) && selectOnTheSpot(future, cell, RecordView(qx_deref(request)))) return true;
  qx_startRequestThread(request, cell, future->home());
  return false;
}

void qx_startRequestThread(TermWord request, TermWord* cell, Board* home) {
  const TermWord result = qx_makeVariable(home);
  TaskStack* stack = qx_newRunnableThread(home)->stack;
  // The frame pushed last runs first, so the request computes `result` before byNeedAssign passes
  // it to the future.
  stack->pushCall(byNeedAssign(), {qx_makeRef(cell), result});
  if (isSelection(request)) {
    const RecordView selection(qx_deref(request));
    stack->pushCall(builtinCache.dot, {selection[0], selection[1], result});
  } else {
    stack->pushCall(request, {result});
  }
}

BuiltinStatus qx_futureBind(Future* future, TermWord* cell, TermWord value, bool tentative) {
  if (qx_futureRequest(future, cell)) return qx_unifyTerms(qx_makeRef(cell), value, tentative);
  // A local future makes the binder wait for its owner. One from outside is bound on the trail, so
  // the binding can be undone.
  if (qx_isLocalVar(cell)) return qx_suspendOn(qx_makeRef(cell));
  qx_bindVarTrailed(future, cell, value);
  return StatusProceed;
}

bool qx_futureAssign(Future* future, TermWord* cell, TermWord value) {
  // Binding the future to itself would make its cell a reference to itself.
  if (qx_follow(value) == qx_makeRef(cell)) return false;
  qx_bindVarObject(future, cell, value);
  return true;
}

BuiltinStatus qx_futureAddSusp(Future* future, TermWord* cell, Suspension suspension, bool registerOuter) {
  // Once the selection has bound the future there is nothing to wait for, so no suspension is
  // added.
  if (future->request && qx_futureRequest(future, cell)) return StatusProceed;
  qx_varAddQuietSuspension(future, suspension, registerOuter);
  return StatusSuspend;
}

void qx_futurePrint(qxostream& stream, const Future* future, int depth) {
  stream << "<future";
  // Printing shows the request but does not start it.
  if (future->request) qx_printValue(stream << " byNeed: ", future->request, depth - 1);
  stream << '>';
}
