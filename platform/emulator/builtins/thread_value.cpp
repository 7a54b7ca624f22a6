/*
 * Wraps a ThreadRecord in an extension object, so that programs can hold, print and compare
 * threads. makeThreadValue creates a wrapper at each call, and threadOfValue unwraps one by a cast
 * without a check, so the kind has to be tested first. threadArgument does that for builtins, and
 * liveThreadArgument adds the test for terminated threads.
 */
#include "builtins/thread_value.h"

#include "gc/copy.h"

namespace {

class ThreadValue final : public SituatedExtension {
 public:
  explicit ThreadValue(ThreadRecord* thread) : thread(thread) { setHomeBoard(thread->board->resolved()); }

  int kindId() const override { return ThreadValueKind; }
  ThreadValue* copyForGc() override { return new ThreadValue(*this); }
  // The copy still holds the pointer from before the collection; it is replaced by the thread's
  // new place or by a substitute.
  void gcRecurse() override { thread = qx_gcThreadOrSubstitute(thread); }

  TermWord typeAtom() const override { return atoms::thread; }
  TermWord printTerm(int /*depth*/) override {
    return qx_makeTuple(atoms::hash,
                        {qx_atomFromString("<Thread "), qx_makeSmallInt(thread->id), qx_atomFromString(">")});
  }

  // The kind is tested first because the cast in threadOfValue relies on it.
  bool equals(TermWord other) override { return isThreadValue(other) && threadOfValue(other) == thread; }

  Low<ThreadRecord> thread;
};

}  // namespace

TermWord makeThreadValue(ThreadRecord* thread) { return qx_makeExtension(new ThreadValue(thread)); }

ThreadRecord* threadOfValue(TermWord word) { return static_cast<ThreadValue*>(qx_extension(word))->thread; }

Expected<ThreadRecord*> threadArgument(const Args& args) {
  QX_EXPECT(value, args.valueThat(0, isThreadValue, "Thread"));
  return threadOfValue(value);
}

Expected<ThreadRecord*> liveThreadArgument(const Args& args) {
  QX_EXPECT(thread, threadArgument(args));
  if (thread->isDead()) return raiseKernelError("deadThread", args[0]);
  return thread;
}
