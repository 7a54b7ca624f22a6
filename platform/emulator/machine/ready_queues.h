// The runnable threads, in one queue for each priority. While threads of several priorities wait, the
// configured ratios say how many of a higher one run for each of a lower one.
#pragma once

#include "machine/ring_queue.h"
#include "machine/thread.h"

class ReadyQueues {
 public:
  void init();

  RingQueue<ThreadRecord>& queue(Priority priority) { return queues_[static_cast<int>(priority)]; }

  // At the thread's own priority.
  void enqueue(ThreadRecord* thread) {
    if (thread->priority() == Priority::Middle) return middle().append(thread);
    enqueueOther(thread);
  }

  bool isEmpty() { return onlyMiddle() && middle().empty(); }

  // A thread must be runnable.
  ThreadRecord* pickThread() { return onlyMiddle() ? middle().take() : pickByRatio(); }

  bool contains(const ThreadRecord* thread) const;
  bool remove(const ThreadRecord* thread);

  // For a thread whose priority has changed. It does nothing to one that is not queued.
  void requeue(ThreadRecord* thread);

  // The running thread and the queued ones that have work to do.
  int runnableCount() const;

  // For whoever takes threads out of the queues directly.
  void noteEmptiedQueues();

 private:
  static constexpr int NoneWaiting = -1;

  RingQueue<ThreadRecord>& middle() { return queue(Priority::Middle); }
  bool onlyMiddle() const { return (highTurns_ & middleTurns_) == NoneWaiting; }
  void enqueueOther(ThreadRecord* thread);
  ThreadRecord* pickByRatio();

  RingQueue<ThreadRecord> queues_[3];
  int highTurns_;    // High threads still to run before the others get a turn; NoneWaiting without high ones.
  int middleTurns_;  // Middle threads still to run before a low one does; NoneWaiting without low ones.
};
