// The Thread module. A stopped thread keeps its other flags: the scheduler drops it when its turn comes, and
// whoever lets it go on puts it back.

#include <array>

#include "builtins/thread_value.h"
#include "os/status_word.h"

namespace {

// The position is the number of the Priority: getPriority indexes with it and setPriority turns it
// back, so the order has to follow the enumeration.
std::array<TermWord, 3> priorityAtoms() { return {atoms::low, atoms::medium, atoms::high}; }

BuiltinStatus yieldIfCurrent(const ThreadRecord* thread) {
  // The running thread has to yield for a change to take hold at once; for another thread there is
  // nothing to interrupt.
  return thread == machine.currentThread ? StatusYield : StatusProceed;
}

void resume(ThreadRecord* thread) {
  if (!thread->has(ThreadFlag::Stopped)) return;
  thread->clear(ThreadFlag::Stopped);
  // The current thread needs no queue entry, a blocked one is not ready to run, and one that was
  // stopped and let go before its turn came is still queued and must not be entered twice.
  if (thread != machine.currentThread && thread->isRunnable() && !machine.readyQueues.contains(thread)) {
    machine.readyQueues.enqueue(thread);
  }
}

BuiltinStatus BIthreadThis(TermWord* x, const int* locations) {
  return Args{x, locations}.result(0, makeThreadValue(machine.currentThread));
}

BuiltinStatus BIthreadCreate(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(procedure, args.constant<ProcedureConst>(0, "Abstraction"));
  if (procedure->entry->arity != 0) return raiseTypeError(0, "Nullary Abstraction");
  // A new thread gets at most the middle priority: a high creator makes a middle one, a low
  // creator a low one.
  const Priority priority = std::min(machine.currentThread->priority(), Priority::Middle);
  ThreadRecord* thread = qx_newRunnableThread(machine.currentBoard, priority);
  // The frame is all that the thread needs to start: it runs the procedure when it is scheduled,
  // not in here.
  thread->stack->push(Frame::code(procedure->entry->code, nullptr, procedure));
  thread->setProfile(procedure->entry);
  return StatusProceed;
}

BuiltinStatus BIthreadGetPriority(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  return args.result(1, priorityAtoms()[static_cast<size_t>(thread->priority())]);
}

BuiltinStatus BIthreadSetPriority(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  QX_EXPECT(name, args.value(1));
  const auto known = priorityAtoms();
  const auto found = std::ranges::find(known, name);
  if (found == known.end()) return raiseTypeError(1, "Atom [low medium high]");

  const Priority before = thread->priority();
  thread->setPriority(Priority(found - known.begin()));
  if (thread == machine.currentThread) {
    // A thread that raises itself goes on running. With the same or a lower priority it gives up
    // the rest of its slice, so that others get their turn.
    if (thread->priority() > before) return StatusProceed;
    statusWord.set(StatusBit::SliceOver);
    return StatusYield;
  }
  // A runnable thread has to move to the queue of its new priority; for a blocked one the stored
  // value is enough.
  if (thread->isRunnable()) machine.readyQueues.requeue(thread);
  // Yields if the other thread now outranks the current one, as when a medium thread sets another
  // to high.
  return machine.currentThread->priority() < thread->priority() ? StatusYield : StatusProceed;
}

BuiltinStatus BIthreadState(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, threadArgument(args));
  // Uses threadArgument, so a dead thread gets an answer instead of the deadThread error. This
  // test comes before the one for runnable.
  if (thread->isDead()) return args.result(1, qx_atomFromString("terminated"));
  return args.result(1, thread->isRunnable() ? atoms::runnable : atoms::blocked);
}

BuiltinStatus BIthreadSuspend(TermWord* x, const int* locations) {
  QX_EXPECT(thread, liveThreadArgument({x, locations}));
  thread->set(ThreadFlag::Stopped);
  return yieldIfCurrent(thread);
}

BuiltinStatus BIthreadResume(TermWord* x, const int* locations) {
  QX_EXPECT(thread, liveThreadArgument({x, locations}));
  resume(thread);
  return StatusProceed;
}

BuiltinStatus BIthreadPreempt(TermWord* x, const int* locations) {
  QX_EXPECT(thread, liveThreadArgument({x, locations}));
  // Has an effect only on the current thread; for any other live one it does nothing.
  return yieldIfCurrent(thread);
}

// A blocked thread stays in its variable's list; being woken from there later does it no harm.
BuiltinStatus BIthreadInjectException(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  QX_EXPECT(exception, args.value(1));
  // The current thread can raise the exception directly, without a frame for later.
  if (thread == machine.currentThread) return raiseDebug(exception);
  // The call of raise is put on top of the other thread's stack, so it is the first thing that
  // thread does when it runs again. This comes before resume and the waking, which make it ready
  // to run.
  thread->stack->pushCFun(qx_as<BuiltinConst>(builtinCache.raise)->function, {&exception, 1});
  resume(thread);
  qx_wakeThread(thread);
  return StatusProceed;
}

}  // namespace

const BuiltinDescriptor* mod_int_Thread() {
  // isSuspended reports the Stopped flag alone, so a thread that is merely blocked on a variable
  // answers false.
  static const BuiltinDescriptor table[] = {
      {"this", 0, 1, BIthreadThis},
      {"is", 1, 1, BItypeTest<isThreadValue>},
      {"create", 1, 0, BIthreadCreate},
      {"getPriority", 1, 1, BIthreadGetPriority},
      {"setPriority", 2, 0, BIthreadSetPriority},
      {"state", 1, 1, BIthreadState},
      {"suspend", 1, 0, BIthreadSuspend},
      {"resume", 1, 0, BIthreadResume},
      {"isSuspended", 1, 1, BIthreadHasFlag<ThreadFlag::Stopped>},
      {"preempt", 1, 0, BIthreadPreempt},
      {"injectException", 2, 0, BIthreadInjectException},
      {},
  };
  return table;
}
