// The one running machine. Only the main thread touches it.
#pragma once

#include <initializer_list>

#include "machine/board.h"
#include "machine/poll_tasks.h"
#include "machine/ready_queues.h"
#include "machine/trail.h"

struct PendingException {
  TermWord value;
  TermWord info;  // unit, or the list of what the engine knows about the cause.
  bool debug;     // It is to be given the stack and the location.
  Continuation raisePoint;
};

struct MachineState {
  // Makes a ready machine with its first thread out of the command line and the environment. It is defined
  // in app/, the one place that knows every module.
  void start(int argc, char** argv);

  // Lets the distribution layer say goodbye and ends the process. A second call returns at once.
  void exit(int status);

  // A root board without threads, on a heap that has just been made.
  void reset();

  // Makes a resolved board current, without touching the store.
  void enterBoard(Board* board);
  bool onToplevel() const { return currentBoard == rootBoard; }

  // While a mark is set, all older variables count as global and no binding wakes anything.
  void setGuardMark(HeapMark mark);

  // A shallow guard sets its mark on the board where it runs. A deep guard inside it tells its variables by
  // their board, as everywhere else, and gets the mark back when the thread leaves it for the guard's board.
  void openShallowGuard();
  void closeShallowGuard();

  // True when a failure must fail the current board. Otherwise it prepares the failure exception.
  bool canRaiseHere();

  // Calls that the running thread makes before it goes on from a builtin that answers StatusRunPending. The
  // one that was queued last runs first.
  void appendPendingCall(TermWord procedure, TermWord* argumentVector) {
    pendingCalls.push(Frame::task(Opcode::taskCallCont, procedure, toWord(argumentVector)));
  }
  void addPendingCall(TermWord procedure, std::initializer_list<TermWord> arguments = {}) {
    appendPendingCall(procedure, qx_makeVector({arguments.begin(), arguments.size()}));
  }
  void flushPendingCalls(ThreadRecord* thread);
  bool hasNoPendingCalls() const { return pendingCalls.empty(); }
  void clearPendingCalls() { pendingCalls.truncate(0); }

  // Makes the thread wait for the variables named by qx_suspendOn, and forgets them. Any answer but
  // StatusSuspend means that it does not wait after all.
  BuiltinStatus suspendOnVarList(ThreadRecord* thread);
  void clearSuspensionVars() { suspensionVars = atoms::nil; }

  bool addPollTask(void* argument, PollFunction check, PollFunction run) {
    return pollTasks.add(argument, check, run);
  }
  bool removePollTask(void* argument, PollFunction check) { return pollTasks.remove(argument, check); }
  void setPollInterval(void* argument, int ms) { pollTasks.setInterval(argument, ms); }

  Board* currentBoard;
  Board* rootBoard;
  Board* nearestSpace;  // At or above the current board; null when there is none.

  HeapMark guardMark;
  Board* shallowGuardBoard;
  HeapMark shallowGuardMark;

  // A cell that holds this word may be bound by just overwriting it. In a shallow guard no cell holds it.
  TermWord localVarWord;

  bool installingScript;
  Trail trail;

  ThreadRecord* currentThread;  // Null between threads.
  ObjectRecord* self;
  int sliceTicks;
  uint16_t lastThreadId;
  ReadyQueues readyQueues;
  TaskStack* freeTaskStacks;

  TermWord suspensionVars;
  Stack<Frame> pendingCalls;

  PendingException exception;
  TermWord failureException;  // failure(debug:unit)
  TermWord exceptionHandler;  // For what no thread catches; 0 when there is none.

  // Until the first thread has the init functor's `apply`. Nothing else runs meanwhile, and a machine that
  // cannot load its init functor has nothing to do, so an uncaught exception then ends it.
  bool loadingInit;

  bool debugMode;
  bool propLocation;
  bool profiling;
  TermWord debugStreamTail;

  PollTaskTable pollTasks;

  TermWord x[XRegisterCount];
};

inline constinit MachineState machine{};

inline Board* qx_getRootBoard() { return machine.rootBoard; }

// Names those of the terms that are unbound for the running thread to wait on.
inline BuiltinStatus qx_suspendOn(std::same_as<TermWord> auto... terms) {
  for (const TermWord term : {qx_follow(terms)...}) {
    if (qx_isRef(term)) machine.suspensionVars = qx_makePair(term, machine.suspensionVars);
  }
  return StatusSuspend;
}

// Waits for the named variables in a queued call instead, so that the builtin is not called again. They are
// control variables: what the first of them is bound to tells the thread what to do.
BuiltinStatus qx_suspendViaCall();
inline BuiltinStatus qx_suspendViaCall2() { return qx_suspendViaCall(); }

// Makes the object self until the calls that are queued next have returned.
void qx_changeSelf(ObjectRecord* object);

// The builtins that the machine and the distribution layer call themselves. Start-up fills it.
struct BuiltinCache {
  TermWord portSend, cellExchange, objectAssign, delay, unify, dot, raise, raiseError;
  TermWord controlVarHandler, atRedo, fail, unknown, load, urlLoad, obtainNative;
};

inline BuiltinCache builtinCache;

inline BuiltinConst* qx_unknownBuiltin() { return qx_as<BuiltinConst>(builtinCache.unknown); }
