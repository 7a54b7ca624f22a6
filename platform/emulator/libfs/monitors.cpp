#include "libfs/monitors.h"

void SetMonitor::updateHeapRefs(bool /*collecting*/) {
  collectFields(stream_, set_);
  reported_.copyDescriptor();
}

PropagateResult SetMonitor::monitor(bool in) {
  FsVarView set(set_);
  stream_.setFlags();
  if (!readStream(*set, in)) return PropFailed;
  // A stream that still has elements is cyclic, and will bring no others.
  if (stream_.isClosed() || !stream_.isAtEnd()) {
    const int card = in ? set->knownIn() : set->lub().card();
    return set->tellCard(card, card) ? leaveEntailed(set) : PropFailed;
  }
  set.leave();
  return writeStream(in ? set->glb() : set->notIn(), set->isValue());
}

bool SetMonitor::readStream(FSetConstraint& set, bool in) {
  for (int count = qx_checkList(stream_.tail()).length; count > 0; --count) {
    const TermWord term = qx_deref(stream_.get());
    if (!qx_isSmallInt(term)) return false;
    const int element = qx_smallIntValue(term);
    // Unlike `include`, this does not pass over an integer outside the universe.
    if (in ? set.isNotIn(element) || !set.include(element) : !set.exclude(element)) return false;
    reported_.addElement(element);
  }
  return true;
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
