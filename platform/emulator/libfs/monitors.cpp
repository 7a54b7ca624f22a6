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

PropagateResult SetMonitor::writeStream(const FSetValue& known, bool isComplete) {
  const FSetValue news = known.difference(reported_);
  reported_ = known;
  TermWord tail = stream_.tail();
  for (int element = news.getMin(); element >= 0; element = news.getNextLarger(element)) {
    tail = stream_.put(tail, qx_makeSmallInt(element));
    if (!tail) return PropFailed;
  }
  if (isComplete) return replaceByEquality(tail, atoms::nil);
  stream_.leave();
  return PropSleep;
}
