/*
 * Decides where a woken propagator waits and moves records between the waiting places. A wake-up
 * goes straight to the global ring while the global flag is set; otherwise the board relation
 * decides whether the record is dropped, ignored or queued. A non-monotonic record inside a space
 * first goes to the actor's sorted list and reaches a board queue only through
 * qx_scheduleNonMonotonic. A board's queue and the thread that drains it are created together on
 * the first append.
 */
#include "machine/propagation.h"

#include "machine/machine.h"
#include "machine/stability.h"

namespace {

constexpr size_t InitialGlobalQueueSize = 4096;

void buryPropagator(PropagatorRecord* record) {
  record->set(PropagatorFlag::Dead);
  // Dead is set before this call, because the stability test drops a suspension only once it is
  // dead.
  if (record->has(PropagatorFlag::WaitsOutside)) qx_wakeStableSpaces(record->board);
  if (record->propagator) std::exchange(record->propagator, nullptr)->destroy();
}

}  // namespace

bool qx_wakePropagator(PropagatorRecord* record, Board* home, bool byUnification) {
  const bool waitsInSpace = record->has(PropagatorFlag::NonMonotonic) && machine.nearestSpace;
  // This path does not look at the board, so a record whose board is dead can enter the global
  // queue too.
  if (globalPropagationFlag && !waitsInSpace) {
    record->set(PropagatorFlag::Scheduled);
    globalPropagationQueue.append(record);
    return false;
  }
  Board* board = record->board->resolved();
  const Relation relation = board == machine.currentBoard ? Relation::UnderCurrent : board->isBelow(home);
  if (relation == Relation::Dead) buryPropagator(record);
  if (relation != Relation::UnderCurrent) return relation == Relation::Dead;

  record->set(PropagatorFlag::Scheduled);
  if (byUnification) record->set(PropagatorFlag::Unified);
  if (waitsInSpace) {
    qx_addNonMonotonic(machine.nearestSpace->spaceActor(), record);
  } else {
    qx_addToLocalPropagation(board, record);
  }
  return false;
}

void qx_addToLocalPropagation(Board* board, PropagatorRecord* record) {
  if (!board->propagationQueue) {
    // A null queue also means that no thread has been started for it, so later appends need no
    // second thread.
    board->propagationQueue = freeListNew<RingQueue<PropagatorRecord>>();
    board->propagationQueue->init();
    qx_newPropagationThread(board);
  }
  board->propagationQueue->append(record);
}

ThreadRecord* qx_newPropagationThread(Board* board, Priority priority) {
  ThreadRecord* thread = qx_newRunnableThread(board, priority);
  thread->set(ThreadFlag::RunsPropagators);
  thread->stack->push(Frame::task(Opcode::taskLPQ, toWord(board)));
  return thread;
}

void qx_disposePropagationQueue(Board* board) {
  board->propagationQueue->dispose();
  freeListDelete(std::exchange(board->propagationQueue, nullptr).get());
}

void qx_addNonMonotonic(SpaceActor* actor, PropagatorRecord* record) {
  const int order = record->propagator->getOrder();
  Low<ListNode<PropagatorRecord>>* place = &actor->nonMonotonic;
  // Dead records have no propagator to ask for its order, so they are passed over first. A new
  // record goes before live ones of equal order: 5 added to 3, 5, 8 lands between 3 and the old 5.
  while (*place && ((*place)->item->isDead() || (*place)->item->propagator->getOrder() < order))
    place = &(*place)->next;
  *place = heapNew<ListNode<PropagatorRecord>>(record, *place);
}

void qx_mergeNonMonotonic(SpaceActor* actor, ListNode<PropagatorRecord>* list) {
  for (; list; list = list->next) {
    if (!list->item->isDead()) qx_addNonMonotonic(actor, list->item);
  }
}

void qx_scheduleNonMonotonic(SpaceActor* actor) {
  // The list is detached first and walked in ascending order, which the first-in first-out board
  // queues then keep.
  for (auto node = std::exchange(actor->nonMonotonic, nullptr); node; node = node->next) {
    if (!node->item->isDead()) qx_addToLocalPropagation(node->item->board->resolved(), node->item);
  }
}

void GlobalPropagatorQueue::append(PropagatorRecord* record) {
  if (count_ == items_.size()) qx_growGlobalQueue();
  // The mask replaces a modulo and works only while the size is a power of two, which 4096 and
  // doubling ensure. With first_ 4095 and one entry waiting, the next goes to slot 0.
  items_[(first_ + count_++) & (items_.size() - 1)] = record;
}

PropagatorRecord* GlobalPropagatorQueue::take() {
  --count_;
  return items_[std::exchange(first_, (first_ + 1) & (items_.size() - 1))];
}

// The waiting records come out in reverse order.
void GlobalPropagatorQueue::qx_growGlobalQueue() {
  std::vector<Low<PropagatorRecord>> grown(std::max(2 * items_.size(), InitialGlobalQueueSize));
  // Saved because each take() lowers count_.
  const size_t count = count_;
  for (size_t index = count; index-- > 0;) grown[index] = take();
  items_ = std::move(grown);
  first_ = 0;
  count_ = count;
}
