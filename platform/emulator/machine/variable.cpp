/*
 * Routes the operations on a variable object by its kind: subclasses of ExtVar answer through
 * virtual calls, futures through functions of their own, constrained kinds through a table of
 * function pointers, and simple variables are handled here. Underneath lie the binding primitives,
 * which either bind for good or leave an entry on the trail. Both wake the waiters of a variable
 * object before its cell receives the value. Binding for good also disposes of the object, so a
 * caller must finish with it first.
 */
#include "machine/variable.h"

#include "machine/exception.h"
#include "machine/future.h"
#include "machine/stability.h"
#include "support/config.h"
#include "support/diagnostics.h"

namespace {

// Being generic, one lambda converts to each function pointer type in the table; `Result()` is
// valid even for void.
template <class Result>
constexpr auto notImplemented = [](auto...) -> Result {
  QX_error("not impl");
  return Result();
};

constexpr VarKindOps MissingKind = {notImplemented<bool>,
                                    notImplemented<BuiltinStatus>,
                                    notImplemented<BuiltinStatus>,
                                    notImplemented<void>,
                                    [](qxostream&, const char*, VarObject*, int) { QX_error("not impl"); },
                                    notImplemented<int>,
                                    notImplemented<VarObject*>,
                                    nullptr};

// One row for each kind from VarKindBool to VarKindCt, in the order of the enum, so a new
// constrained kind needs a row too. Constant initialization puts the rows in place before any
// dynamic initializer runs, so none written at start-up is overwritten.
constinit VarKindOps constrainedKinds[] = {MissingKind, MissingKind, MissingKind, MissingKind, MissingKind};

// Whether binding the second of two simple variables to the first keeps more bindings off the trail.
bool prefersBindingOther(const TermWord* cell, const TermWord* otherCell) {
  // When just one of the two is local, that one is bound, as it needs no trail entry.
  if (qx_isLocalVar(cell) != qx_isLocalVar(otherCell)) return qx_isLocalVar(otherCell);
  // Otherwise the homes decide: the other is bound if its home is the same or lies below, so
  // references lead outwards.
  return qx_varHome(*otherCell)->isBelowOrEqual(qx_varHome(*cell));
}

BuiltinStatus qx_simpleVarUnify(VarObject* variable, TermWord* cell, TermWord* otherCell) {
  // Asked before anything is changed, so a refusal leaves both variables as they were.
  if (variable->isExported() && exportCheckHook) {
    if (const BuiltinStatus status = exportCheckHook(qx_makeRef(otherCell)); status != StatusProceed)
      return status;
  }
  VarObject* other = qx_varObject(*otherCell);
  if (other->kind == VarKindSimple && prefersBindingOther(cell, otherCell)) {
    // The other's object may be gone after the binding, so its mark must first pass to the
    // variable that survives.
    if (other->isExported()) variable->markExported();
    qx_bindVarObject(other, otherCell, qx_makeRef(cell));
  } else {
    // A simple variable carries no constraint, so it gives way to any future or constrained
    // variable.
    qx_bindVarObject(variable, cell, qx_makeRef(otherCell));
  }
  return StatusProceed;
}

// Those that waited for a local variable may now wait for one outside their space.
void handOverSuspensions(SuspensionList* list, TermWord* heirCell) {
  // The heir may still be a bare cell, which has no list to take the suspensions.
  VarObject* heir = qx_ensureVarObject(heirCell);
  if (!qx_varInCurrentSpace(heir)) {
    for (const SuspensionList* node = list; node; node = node->next) {
      qx_registerOuterSuspension(node->entry, heir->home());
    }
  }
  qx_moveSuspensions(list, heir->suspensions);
}

void bindForGood(VarObject* variable, TermWord* cell, TermWord value, WakeMode mode) {
  // Detached first, so that disposing of the object below cannot free nodes that the heir has
  // taken over.
  SuspensionList* remaining = std::exchange(variable->suspensions, nullptr);
  if (remaining) remaining = qx_wakeSuspensionList(remaining, variable->home(), mode);
  // If this still yields a reference, it leads to an unbound variable, and its cell is the heir.
  value = qx_follow(value);
  if (remaining && qx_isRef(value)) {
    handOverSuspensions(remaining, qx_refCell(value));
  } else {
    // With no heir, the leftover suspensions go back to the object and are released along with it.
    variable->suspensions = remaining;
  }
  qx_varDispose(variable);
  *cell = value;
}

}  // namespace

// Only for constrained kinds, since a smaller one would index outside the table: VarKindFs is 6
// and VarKindBool 3, which gives row 3. The reference lets a row be filled in.
VarKindOps& varKindOps(VarKind kind) { return constrainedKinds[kind - VarKindBool]; }

VarStatus qx_varStatus(TermWord word) {
  // A bare cell has no object to ask, so this test must come before the untagging.
  if (qx_isFreeVar(word)) return VarStatus::Free;
  switch (VarObject* variable = qx_varObject(word); variable->kind) {
    case VarKindExt: return qx_extVarStatus(variable);
    case VarKindSimple: return VarStatus::Free;
    case VarKindFuture: return VarStatus::Future;
    default: return VarStatus::Kinded;
  }
}

// Simple variables and futures put no restriction on the value, so both answer true.
bool qx_varValid(VarObject* variable, TermWord value) {
  if (variable->isConstrained()) return varKindOps(variable->kind).valid(variable, value);
  return variable->kind != VarKindExt || ExtVar::from(variable)->valid(value);
}

BuiltinStatus qx_varBind(VarObject* variable, TermWord* cell, TermWord value, bool tentative) {
  switch (variable->kind) {
    case VarKindExt: return ExtVar::from(variable)->bind(cell, value, tentative);
    // `tentative` is not needed here: qx_bindVarObject finds out for itself whether the binding
    // must be trailed.
    case VarKindSimple: qx_bindVarObject(variable, cell, value); return StatusProceed;
    case VarKindFuture: return qx_futureBind(static_cast<Future*>(variable), cell, value, tentative);
    default: return varKindOps(variable->kind).bind(variable, cell, value, tentative);
  }
}

// Only the first variable's kind is looked at, so the caller must pass the one of the smaller kind
// first.
BuiltinStatus qx_varUnify(VarObject* variable, TermWord* cell, TermWord* otherCell, bool tentative) {
  switch (variable->kind) {
    case VarKindExt: return ExtVar::from(variable)->unify(cell, otherCell, tentative);
    case VarKindSimple: return qx_simpleVarUnify(variable, cell, otherCell);
    case VarKindFuture: return qx_futureUnify(static_cast<Future*>(variable), cell, otherCell, tentative);
    default: return varKindOps(variable->kind).unify(variable, cell, otherCell, tentative);
  }
}

BuiltinStatus qx_varAssign(VarObject* variable, TermWord* cell, TermWord value, bool tentative) {
  switch (variable->kind) {
    case VarKindExt: return ExtVar::from(variable)->assign(cell, value, tentative);
    case VarKindFuture: qx_futureAssign(static_cast<Future*>(variable), cell, value); return StatusProceed;
    default: return qx_varBind(variable, cell, value, tentative);
  }
}

// The cell still points to the object afterwards, so the caller must overwrite it.
void qx_varDispose(VarObject* variable) {
  if (variable->isConstrained()) return varKindOps(variable->kind).dispose(variable);
  if (variable->kind == VarKindExt) return ExtVar::from(variable)->dispose();
  qx_disposeSuspensionList(variable->suspensions);
  // The object must be given back as the type it was allocated as, hence the cast for futures.
  variable->kind == VarKindFuture ? freeListDelete(static_cast<Future*>(variable)) : freeListDelete(variable);
}

void qx_varPrint(qxostream& stream, const char* name, VarObject* variable, int depth) {
  switch (variable->kind) {
    case VarKindExt: return ExtVar::from(variable)->print(stream << name, depth);
    case VarKindSimple: stream << name << "<simple>"; return;
    case VarKindFuture: return qx_futurePrint(stream << name, static_cast<Future*>(variable), depth);
    default: return varKindOps(variable->kind).print(stream, name, variable, depth);
  }
}

int qx_varSuspCount(VarObject* variable) {
  // Constrained kinds may keep further lists besides the general one, so they do their own
  // counting.
  if (variable->isConstrained()) return varKindOps(variable->kind).suspCount(variable);
  return variable->kind == VarKindExt ? ExtVar::from(variable)->suspCount()
                                      : qx_suspensionListCount(variable->suspensions);
}

BuiltinStatus qx_varAddSuspension(TermWord* cell, Suspension suspension, bool registerOuter) {
  VarObject* variable = qx_ensureVarObject(cell);
  switch (variable->kind) {
    case VarKindExt: return ExtVar::from(variable)->addSusp(cell, suspension, registerOuter);
    case VarKindFuture:
      return qx_futureAddSusp(static_cast<Future*>(variable), cell, suspension, registerOuter);
    case VarKindSimple:
      // Checked before the suspension is added, so a thread that gets the error is not left on the
      // list.
      if (config.useFutures ||
          (suspension.isThread() && suspension.thread()->has(ThreadFlag::RaiseOnBlock))) {
        return raiseKernelError("block", qx_makeRef(cell));
      }
      break;
    default: break;
  }
  qx_varAddQuietSuspension(variable, suspension, registerOuter);
  return StatusSuspend;
}

void qx_varAddQuietSuspension(VarObject* variable, Suspension suspension, bool registerOuter) {
  qx_addSuspension(variable->suspensions, suspension);
  if (registerOuter && machine.nearestSpace) qx_registerOuterSuspension(suspension, variable->home());
}

void qx_bindVarWake(VarObject* variable, TermWord* cell, TermWord value) {
  bindForGood(variable, cell, value, WakeMode::Binding);
}

// The object is kept along with the suspensions that were not woken, because undoing the binding
// makes it the cell's content again.
void qx_bindVarTrailed(VarObject* variable, TermWord* cell, TermWord value) {
  variable->suspensions = qx_wakeSuspensionList(variable->suspensions, variable->home(), WakeMode::Binding);
  // Noted while the cell still holds the variable, which is what has to be restored.
  machine.trail.note(cell);
  *cell = value;
}

void qx_bindVarObject(VarObject* variable, TermWord* cell, TermWord value) {
  qx_isLocalVar(cell) ? qx_bindVarWake(variable, cell, value) : qx_bindVarTrailed(variable, cell, value);
}

// A term that is already bound is left alone. A bare variable has no waiters, so storing the value
// is enough.
void qx_bindVarUntrailed(TermWord term, TermWord value) {
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(term, cell);
  if (qx_isVarObject(word)) {
    bindForGood(qx_varObject(word), cell, value, WakeMode::Permanent);
  } else if (qx_isFreeVar(word)) {
    *cell = value;
  }
}
