/*
 * Creates threads and wake-up tokens, queues them and ends them. Every record begins as a token
 * counted in its board; a full thread then gets a task stack, a recycled one if there is any. New
 * runnable threads and woken ones pass through the same step, which sets the flag, queues the
 * thread and counts it in the spaces around it.
 */
#include "machine/thread.h"

#include "machine/debug_hooks.h"
#include "machine/machine.h"
#include "machine/stability.h"
#include "machine/statistics.h"
#include "support/config.h"

namespace {

TaskStack* takeTaskStack() {
  TaskStack* stack = machine.freeTaskStacks;
  if (stack) {
    machine.freeTaskStacks = stack->nextFree;
    // Only the top is reset: a recycled stack keeps the size it has grown to.
    stack->top = stack->base;
  } else {
    stack = TaskStack::make(config.stackMinWords);
  }
  // This frame must lie lowest, since hasWork reads the top frame without checking that there is
  // one.
  stack->pushEmptyFrame();
  return stack;
}

void schedule(ThreadRecord* thread) {
  thread->set(ThreadFlag::Runnable);
  machine.readyQueues.enqueue(thread);
  if (thread->board != machine.rootBoard) {
    thread->assign(ThreadFlag::CountedInSpaces, qx_incSpaceThreadCounts(thread->board));
  }
}

}  // namespace

void ThreadRecord::inheritTraceMode() {
  if (machine.currentThread && machine.currentThread->has(ThreadFlag::Traced) && hasTaskStack()) {
    set(ThreadFlag::Traced, ThreadFlag::Stepping);
  }
}

bool ThreadRecord::isWatched() const { return has(ThreadFlag::Traced) && machine.debugMode; }

ThreadRecord* qx_newWakeUpToken(Board* board) {
  auto* thread = heapNew<ThreadRecord>();
  thread->setPriority(Priority::Middle);
  // The board may have been merged, and the count must go to the one that took it in.
  thread->board = board = board->resolved();
  thread->id = ++machine.lastThreadId;
  thread->parentId = machine.currentThread ? machine.currentThread->id : 1;
  ++board->threadCount;
  ++statistics.threadsCreated;
  return thread;
}

ThreadRecord* qx_newThread(Board* board, Priority priority) {
  ThreadRecord* thread = qx_newWakeUpToken(board);
  thread->setPriority(priority);
  // The flag comes before inheritTraceMode, which passes over records without a task stack.
  thread->set(ThreadFlag::HasTaskStack);
  thread->stack = takeTaskStack();
  if (machine.debugMode && thread->board == machine.rootBoard) thread->inheritTraceMode();
  // What the handler of uncaught exceptions starts is part of it: a report that it leaves to a thread of its
  // own must not be handed back to it either.
  if (machine.currentThread && machine.currentThread->has(ThreadFlag::RunsErrorHandler))
    thread->set(ThreadFlag::RunsErrorHandler);
  return thread;
}

ThreadRecord* qx_newRunnableThread(Board* board, Priority priority) {
  ThreadRecord* thread = qx_newThread(board, priority);
  schedule(thread);
  return thread;
}

void qx_wakeThread(ThreadRecord* thread) {
  if (thread->has(ThreadFlag::Runnable, ThreadFlag::Dead)) return;
  schedule(thread);
  if (thread->isWatched()) debugHooks.eventReady(thread);
  if (thread->has(ThreadFlag::WaitsOutside)) {
    qx_wakeSpaceSuspensions(thread);
    // Without this, the next wake-up would tell the spaces again.
    thread->clear(ThreadFlag::WaitsOutside);
  }
}

void qx_endThread(ThreadRecord* thread) {
  thread->set(ThreadFlag::Dead);
  // The event comes before the stack is given back, so the hook still finds it in the record.
  if (thread->isWatched()) debugHooks.eventTerm(thread);
  if (!thread->hasTaskStack()) return;
  thread->clear(ThreadFlag::HasTaskStack);
  thread->stack->nextFree = std::exchange(machine.freeTaskStacks, thread->stack);
  thread->stack = nullptr;
}
