#include "libfs/monitors.h"

void SetMonitor::updateHeapRefs(bool /*collecting*/) {
  collectFields(stream_, generations_, set_);
  reported_.copyDescriptor();
  waiting_.copyDescriptor();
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
    waiting_.removeElement(element);
  }
  // The view refuses to read a cyclic list. Taking that for the end would ignore its elements.
  return !qx_isPair(qx_deref(stream_.tail()));
}

// A set may have a hundred million elements to write, and the machine serves its signals, its timer and its
// collector only between propagators. So a run writes a batch and, when more is left, runs again at once.
// What the next runs find comes after all that waits, as if each run had written everything: elements
// appear in the order in which they became known, and those that became known together in ascending order.
PropagateResult SetMonitor::writeStream(const FSetValue& known, bool isComplete) {
  FSetValue news = known.difference(reported_).difference(waiting_);
  waiting_.uniteWith(news);
  TermWord tail = stream_.tail();
  int budget = Batch;

  // News wholly above the newest generation may join it, which keeps the order and the list short.
  TermWord newest = 0;
  for (const TermWord generation : ListElements(generations_)) newest = generation;
  const bool joinsNewest = newest && news.getMin() > qx_fsetValue(newest).getMax();

  ListBuilder left;
  TermWord list = qx_deref(generations_);
  for (; qx_isPair(list); list = qx_deref(qx_tail(list))) {
    const TermWord term = qx_follow(qx_head(list));
    FSetValue generation = qx_fsetValue(term);
    const bool grows = joinsNewest && term == newest;
    if (grows) generation.uniteWith(std::exchange(news, FSetValue()));
    const bool writes = budget > 0;
    if (writes && !writeSome(generation, tail, budget)) return PropFailed;
    if (!generation.isEmpty()) left.add(grows || writes ? qx_makeFSetValue(generation) : term);
  }
  if (budget > 0 && !writeSome(news, tail, budget)) return PropFailed;
  if (!news.isEmpty()) left.add(qx_makeFSetValue(news));
  generations_ = left.finish();

  if (generations_ != atoms::nil) {
    stream_.leave();
    return PropScheduled;
  }
  waiting_ = FSetValue();
  if (isComplete) return replaceByEquality(tail, atoms::nil);
  stream_.leave();
  return PropSleep;
}

// Writes the elements that the stream does not hold yet in ascending order, as many as the budget allows,
// and leaves in `elements` those that remain.
bool SetMonitor::writeSome(FSetValue& elements, TermWord& tail, int& budget) {
  const FSetValue rest = elements.difference(reported_);
  int element = rest.getMin(), last = -1;
  for (; element >= 0 && budget > 0; element = rest.getNextLarger(element), --budget) {
    tail = stream_.put(tail, qx_makeSmallInt(element));
    if (!tail) return false;
    last = element;
  }
  const FSetValue written = rest.intersection({0, last});
  reported_.uniteWith(written);
  waiting_.subtract(written);
  elements = element >= 0 ? rest.intersection({element, fsSup}) : FSetValue();
  return true;
}
