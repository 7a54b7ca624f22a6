/*
 * Hands out runnable threads from three queues and mixes the priorities by counting turns. Each
 * counter has a double role: NoneWaiting means that the high or the low queue is empty, and other
 * values are the turns left before a lower priority gets one. Enqueueing starts a counter,
 * pickByRatio runs it down and renews it, and noteEmptiedQueues stops it once its queue is empty.
 */
#include "machine/ready_queues.h"

#include "support/config.h"

void ReadyQueues::init() {
  for (auto& each : queues_) each.init();
  highTurns_ = middleTurns_ = NoneWaiting;
}

void ReadyQueues::enqueueOther(ThreadRecord* thread) {
  if (thread->priority() == Priority::High) {
    queue(Priority::High).append(thread);
    if (highTurns_ == NoneWaiting) highTurns_ = config.highPriorityRatio;
  } else {
    queue(Priority::Low).append(thread);
    if (middleTurns_ == NoneWaiting) middleTurns_ = config.mediumPriorityRatio;
  }
}

ThreadRecord* ReadyQueues::pickByRatio() {
  Priority chosen = Priority::Low;
  const bool othersWait = middleTurns_ != NoneWaiting || !middle().empty();
  if (highTurns_ > 0 || (highTurns_ == 0 && !othersWait)) {
    chosen = Priority::High;
  } else if (middleTurns_ != 0 && !middle().empty()) {
    chosen = Priority::Middle;
  }

  // With a ratio of 2, two high threads run while the counter goes 2, 1, 0; the pick at 0 goes to
  // another priority, if one waits, and restores 2.
  if (highTurns_ != NoneWaiting) highTurns_ = highTurns_ > 0 ? highTurns_ - 1 : config.highPriorityRatio;
  if (chosen == Priority::Middle && middleTurns_ > 0) --middleTurns_;
  if (chosen == Priority::Low) middleTurns_ = config.mediumPriorityRatio;
  ThreadRecord* thread = queue(chosen).take();
  noteEmptiedQueues();
  return thread;
}

void ReadyQueues::noteEmptiedQueues() {
  if (queue(Priority::High).empty()) highTurns_ = NoneWaiting;
  if (queue(Priority::Low).empty()) middleTurns_ = NoneWaiting;
}

bool ReadyQueues::contains(const ThreadRecord* thread) const {
  return std::ranges::any_of(queues_, [&](const auto& each) { return each.contains(thread); });
}

bool ReadyQueues::remove(const ThreadRecord* thread) {
  const bool found = std::ranges::any_of(queues_, [&](auto& each) { return each.remove(thread); });
  noteEmptiedQueues();
  return found;
}

// The removal searches all queues, because the thread still sits in that of its former priority.
// It rejoins at the end.
void ReadyQueues::requeue(ThreadRecord* thread) {
  if (remove(thread)) enqueue(thread);
}

int ReadyQueues::runnableCount() const {
  int count = 1;
  for (const auto& each : queues_) {
    for (uint32_t position = 0; position < each.count(); ++position) {
      if (each[position]->hasTaskStack() && each[position]->stack->hasWork()) ++count;
    }
  }
  return count;
}
