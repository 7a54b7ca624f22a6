// Threads of the language. A thread is counted in its board from its creation to its end, and in the runnable
// counts of all spaces around it for as long as it is runnable.
#pragma once

#include "machine/task_stack.h"
#include "support/flags.h"

struct ObjectRecord;

enum class Priority : uint32_t { Low, Middle, High };

// The low byte of the flag word holds the priority.
enum class ThreadFlag : uint32_t {
  Dead = 0x100,
  Runnable = 0x200,  // Running, queued, or stopped by the debugger while it was.
  HasTaskStack = 0x400,
  HasCatchFrames = 0x800,  // It has had one at some time.
  CountedInSpaces = 0x1000,
  WaitsOutside = 0x2000,  // Its spaces list it as waiting for a variable outside them.
  Marked = 0x4000,        // While suspension lists are merged.
  RunsPropagators = 0x8000,
  RaiseOnBlock = 0x10000,
  RunsErrorHandler = 0x20000,  // It runs "errors.handler", or was started by a thread that does.
  Traced = 0x1000000,
  Stepping = 0x2000000,
  Stopped = 0x4000000,
};

// A record without a task stack is a wake-up token: running it only makes the scheduler look at its board.
struct ThreadRecord : Flags<ThreadFlag> {
  static constexpr uint32_t PriorityBits = 0xff;

  Priority priority() const { return Priority(flags & PriorityBits); }
  void setPriority(Priority priority) { flags = (flags & ~PriorityBits) | static_cast<uint32_t>(priority); }

  bool isDead() const { return has(ThreadFlag::Dead); }
  bool isRunnable() const { return has(ThreadFlag::Runnable); }
  bool hasTaskStack() const { return has(ThreadFlag::HasTaskStack); }

  void setSelf(ObjectRecord* object) { self = object; }
  void setProfile(ProcedureEntry* entry) { profile = entry; }

  // Traced and stepping when the current thread is traced.
  void inheritTraceMode();

  // Whether the debugger wants this thread's events.
  bool isWatched() const;

  Low<Board> board;  // It may have been merged since.
  uint16_t id;
  uint16_t parentId;
  Low<TaskStack> stack = nullptr;

  // While the thread runs, the machine holds these two.
  Low<ObjectRecord> self = nullptr;
  Low<ProcedureEntry> profile = nullptr;
};

// A thread with nothing to do yet, that waits until it is woken.
ThreadRecord* qx_newThread(Board* board, Priority priority = Priority::Middle);
ThreadRecord* qx_newRunnableThread(Board* board, Priority priority = Priority::Middle);
ThreadRecord* qx_newWakeUpToken(Board* board);

// Makes a waiting thread runnable. It does nothing to one that is runnable or dead.
void qx_wakeThread(ThreadRecord* thread);

// Marks the thread dead and recycles its task stack. The counts are the caller's business.
void qx_endThread(ThreadRecord* thread);
