#include "constraints/stream_view.h"

#include "constraints/propagator_base.h"
#include "machine/unify.h"

void StreamView::setFlags() {
  const TermWord rest = qx_deref(tail_);
  if (qx_isPair(rest)) {
    state_ = State::HasElement;
  } else if (qx_isVarWord(rest) && qx_varStatus(rest) == VarStatus::Free) {
    state_ = State::Open;
  } else {
    state_ = rest == atoms::nil ? State::Ended : State::Invalid;
  }
}

TermWord StreamView::get() {
  if (isAtEnd()) return 0;
  const TermWord pair = qx_deref(tail_);
  tail_ = qx_tail(pair);
  setFlags();
  return qx_head(pair);
}

TermWord StreamView::put(TermWord tail, TermWord element) {
  const TermWord rest = qx_makeVariable();
  const BuiltinStatus status = qx_unifyTerms(tail, qx_makePair(element, rest));
  setFlags();
  if (status == StatusSuspend) machine.clearSuspensionVars();
  return status == StatusProceed ? rest : 0;
}

bool StreamView::leave() {
  // Skipping the elements of a cyclic list would never end.
  if (qx_checkList(tail_).verdict == ListShape::Invalid) {
    state_ = State::Invalid;
    return false;
  }
  for (setFlags(); !isAtEnd();) get();
  return !isClosed() && suspendOnVar(tail_);
}
