/*
 * Allocates and grows task stacks, pushes continuations and takes off frames that will not run.
 * Growing copies the frames to a new block, so a pointer to a frame holds only until the next push
 * that finds the stack full. Unwinding undoes what a frame stands for: it releases a lock, gives
 * up an actor, or restores a saved self or profile entry.
 */
#include "machine/task_stack.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine/debug_hooks.h"
#include "machine/locks.h"
#include "machine/machine.h"
#include "machine/profile.h"
#include "support/config.h"
#include "support/diagnostics.h"

namespace {

constexpr uint32_t SmallestGrownWords = 64;

// There are only ever a few.
std::vector<BuiltinFunction> cFunctions;

// The maximum does not stop growth: a stack of 1000 words at a maximum of 1000 raises it to 1500.
// With -1 there is no maximum.
void raiseMaximumIfPassed(int words) {
  if (config.stackMaxWords == -1 || words < config.stackMaxWords) return;
  const int raised = words + words / 2;
  if (!config.standalone) {
    std::printf("\n*** Task stack maxsize exceeded. Increasing from %d to %d.\n", config.stackMaxWords,
                raised);
    qx_markErrorForEnvironment();
    std::fflush(stdout);
  }
  config.stackMaxWords = raised;
}

Frame* allocateWords(uint32_t words) {
  return static_cast<Frame*>(qx_freeListAlloc(words * sizeof(TermWord)));
}

}  // namespace

uint32_t internCFunction(BuiltinFunction function) {
  // A function that is not found gets the table's size as its index, which the push then makes
  // valid.
  const size_t index = std::ranges::find(cFunctions, function) - cFunctions.begin();
  if (index == cFunctions.size()) cFunctions.push_back(function);
  return index;
}

BuiltinFunction cFunctionAt(uint32_t index) { return cFunctions[index]; }

TaskStack* TaskStack::make(uint32_t words) {
  words = std::max(words, Frame::Words);
  Frame* base = allocateWords(words);
  // 64 words give 21 frames and leave one word over. The full number is kept because the block
  // must be freed with the size it was allocated with.
  return heapNew<TaskStack>(base, base, base + words / Frame::Words, nullptr, words);
}

void TaskStack::reserve() {
  raiseMaximumIfPassed(static_cast<int>(words));
  // Growing by half adds a frame from 6 words on, and the smallest stack grows to 64.
  const uint32_t grown = std::max(words + words / 2, SmallestGrownWords);
  Frame* frames = allocateWords(grown);
  top = std::copy(base.get(), top.get(), frames);
  qx_freeListFree(base, words * sizeof(TermWord));
  base = frames;
  end = frames + grown / Frame::Words;
  words = grown;
}

void TaskStack::pushContinuation(const Continuation& continuation) {
  push(Frame::code(continuation.pc, continuation.y, continuation.g));
  // The saved registers go on top, so they are popped before the code that needs them.
  if (continuation.x) push(Frame::task(Opcode::taskXCont, toWord(continuation.x)));
}

void TaskStack::unwindFrame(ThreadRecord* thread) {
  const Frame frame = pop();
  switch (opcodeAt(frame.pc)) {
    case Opcode::taskDebugCont: return fromWord<DebugFrame>(frame.y)->dispose();
    case Opcode::taskActor:
      // A re-entry frame holds 0 in place of an actor, so there is nothing to discard.
      if (!frame.isGuardReentry()) fromWord<Actor>(frame.y)->discard();
      return;
    case Opcode::taskProfileCall: return switchProfileRecord(fromWord<ProcedureEntry>(frame.y));
    case Opcode::taskSetSelf:
      // The thread may be waiting, when a guard that it has left is given up for it.
      if (thread == machine.currentThread) {
        machine.self = fromWord<ObjectRecord>(frame.y);
      } else {
        thread->setSelf(fromWord<ObjectRecord>(frame.y));
      }
      return;
    case Opcode::taskLock:
      if (!qx_releaseLock(fromWord<LockConst>(frame.y), thread)) QX_error("lock proxy unlocking\n");
      return;
    default: return;
  }
}

TermWord* qx_saveXRegisters(uint32_t count) {
  // For null, pushContinuation pushes no register frame.
  if (count == 0) return nullptr;
  TermWord* saved = qx_allocVector(count);
  qx_copyFewTerms(machine.x, saved, count);
  return saved;
}
