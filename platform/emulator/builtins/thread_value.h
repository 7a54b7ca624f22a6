// Threads as values. Each is a new object, and two are equal when they stand for the same thread. A value
// outlives its thread, and then stands for a terminated one.
#pragma once

#include "builtins/args.h"

TermWord makeThreadValue(ThreadRecord* thread);

// These take dereferenced words.
inline bool isThreadValue(TermWord word) { return qx_isExtension(word, ThreadValueKind); }
ThreadRecord* threadOfValue(TermWord word);

// The thread that is a builtin's first argument. The second raises deadThread for a terminated one.
Expected<ThreadRecord*> threadArgument(const Args& args);
Expected<ThreadRecord*> liveThreadArgument(const Args& args);

// The builtin that answers whether a live thread has the flag.
template <ThreadFlag Flag>
BuiltinStatus BIthreadHasFlag(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(thread, liveThreadArgument(args));
  return args.boolResult(1, thread->has(Flag));
}
