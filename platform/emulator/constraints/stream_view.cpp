#include "constraints/stream_view.h"

#include "constraints/propagator_base.h"
#include "machine/unify.h"

namespace {

bool isCyclic(TermWord list) {
  const ListShape shape = qx_checkList(list);
  if (shape.verdict != ListShape::Invalid) return false;
  for (int index = 0; index < shape.length; ++index) list = qx_tail(qx_deref(list));
  return qx_isPair(qx_deref(list));
}

}  // namespace

// Reading a cyclic stream would never end, and a propagator cannot be preempted.
void StreamView::setFlags() {
  classifyTail();
  if (state_ == State::HasElement && isCyclic(tail_)) state_ = State::Invalid;
}

void StreamView::classifyTail() {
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
  classifyTail();
  return qx_head(pair);
}

// A pair whose rest is a fresh variable closes no cycle, so what the view knew of the list still holds, and
// writing an element costs the same however long the list has grown.
TermWord StreamView::put(TermWord tail, TermWord element) {
  const TermWord rest = qx_makeVariable();
  const BuiltinStatus status = qx_unifyTerms(tail, qx_makePair(element, rest));
  if (state_ != State::Invalid) classifyTail();
  if (status == StatusSuspend) machine.clearSuspensionVars();
  return status == StatusProceed ? rest : 0;
}

bool StreamView::leave() {
  for (setFlags(); !isAtEnd();) get();
  return !isClosed() && suspendOnVar(tail_);
}
