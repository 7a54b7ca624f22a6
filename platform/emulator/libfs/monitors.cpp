#include "libfs/monitors.h"

void SetMonitor::updateHeapRefs(bool /*collecting*/) {
  collectFields(stream_, set_);
  reported_.copyDescriptor();
}

PropagateResult SetMonitor::monitor(bool in) {
  FsVarView set(set_);
  stream_.setFlags();
  if (!readStream(*set, in)) return PropFailed;
  if (stream_.isClosed()) {
    const int card = in ? set->knownIn() : set->lub().card();
    return set->tellCard(card, card) ? leaveEntailed(set) : PropFailed;
  }
  set.leave();
  return writeStream(in ? set->glb() : set->notIn(), set->isValue());
}

bool SetMonitor::readStream(FSetConstraint& set, bool in) {
  while (!stream_.isAtEnd()) {
    const TermWord term = qx_deref(stream_.get());
    if (!qx_isSmallInt(term)) return false;
    const int element = qx_smallIntValue(term);
    if (in ? !set.include(element) : !set.exclude(element)) return false;
    reported_.addElement(element);
  }
  // The view refuses to read a cyclic list. Taking that for the end would ignore its elements.
  return !qx_isPair(qx_deref(stream_.tail()));
}

// A set may have a hundred million elements to write, and the machine serves its signals, its timer and its
// collector only between propagators. So a run writes a batch and, when more is left, runs again at once.
PropagateResult SetMonitor::writeStream(const FSetValue& known, bool isComplete) {
  const FSetValue news = known.difference(reported_);
  TermWord tail = stream_.tail();
  int element = news.getMin(), last = -1;
  for (int count = 0; element >= 0 && count < Batch; element = news.getNextLarger(element), ++count) {
    tail = stream_.put(tail, qx_makeSmallInt(element));
    if (!tail) return PropFailed;
    last = element;
  }
  if (element >= 0) {
    reported_.uniteWith(news.intersection({0, last}));
    stream_.leave();
    return PropScheduled;
  }
  reported_ = known;
  if (isComplete) return replaceByEquality(tail, atoms::nil);
  stream_.leave();
  return PropSleep;
}
