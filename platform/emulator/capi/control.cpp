// The C interface: raising, waiting and making threads.

#include "capi/term_arguments.h"
#include "include/qx.h"
#include "machine/exception.h"
#include "machine/variable.h"
#include "terms/printer.h"

// Gives C code plain functions for raising, suspending and making threads. Raising and suspending
// yield a status, which a builtin written in C hands back as its own result. Threads are made in
// the current board and get their work by a push onto their stack. One made suspended can then be
// tied to a variable with QX_addThread.
BuiltinStatus QX_raise(TermWord exception) { return raiseTerm(exception); }
BuiltinStatus QX_raiseDebug(TermWord exception) { return raiseDebug(exception); }
BuiltinStatus QX_raiseError(TermWord error) { return raiseError(error); }
BuiltinStatus QX_typeError(int position, const char* type) { return raiseTypeError(position, type); }

BuiltinStatus QX_raiseC(const char* label, int width, ...) {
  // A variadic call does not carry its own length, so width must be the exact number of terms that
  // follow.
  QX_FURTHER_TERMS(fields, width);
  return raiseTerm(qx_makeTuple(qx_atomFromString(label), fields));
}

BuiltinStatus QX_raiseErrorC(const char* label, int width, ...) {
  QX_FURTHER_TERMS(fields, width);
  return raiseError(qx_makeTuple(qx_atomFromString(label), fields));
}

TermWord QX_makeException(TermWord kind, TermWord key, const char* label, int count, ...) {
  QX_FURTHER_TERMS(arguments, count);
  return makeExceptionRecord(qx_deref(kind), qx_deref(key), label, arguments);
}

BuiltinStatus QX_suspendOnInternal(TermWord variable) { return qx_suspendOn(variable); }
BuiltinStatus QX_suspendOnInternal2(TermWord a, TermWord b) { return qx_suspendOn(a, b); }
BuiltinStatus QX_suspendOnInternal3(TermWord a, TermWord b, TermWord c) { return qx_suspendOn(a, b, c); }

int QX_getLowPrio() { return static_cast<int>(Priority::Low); }
int QX_getMediumPrio() { return static_cast<int>(Priority::Middle); }
int QX_getHighPrio() { return static_cast<int>(Priority::High); }

ThreadRecord* QX_newSuspendedThread() { return qx_newThread(machine.currentBoard); }
ThreadRecord* QX_newRunnableThread() { return qx_newRunnableThread(machine.currentBoard); }

// The thread does not run by itself, so it is returned for the caller to attach or wake.
// QX_makeRunnableThread needs no such step and returns nothing.
ThreadRecord* QX_makeSuspendedThread(BuiltinFunction function, const TermWord* arguments, int count) {
  ThreadRecord* thread = QX_newSuspendedThread();
  QX_pushCFun(thread, function, arguments, count);
  return thread;
}

void QX_makeRunnableThread(BuiltinFunction function, const TermWord* arguments, int count) {
  QX_pushCFun(QX_newRunnableThread(), function, arguments, count);
}

void QX_pushCFun(ThreadRecord* thread, BuiltinFunction function, const TermWord* arguments, int count) {
  thread->stack->pushCFun(function, termArray(arguments, count));
}

void QX_pushCall(ThreadRecord* thread, TermWord procedure, const TermWord* arguments, int count) {
  thread->stack->pushCall(procedure, termArray(arguments, count));
}

void QX_addThread(TermWord variable, ThreadRecord* thread) {
  // The chain is followed only as far as a reference, because the suspension needs the variable's
  // cell. If the variable is already bound, no reference is left: the call warns, and the thread
  // is neither attached nor woken.
  variable = qx_follow(variable);
  if (!qx_isRef(variable))
    return QX_warning("QX_addThread(%s): var arg expected", qx_termToCString(variable));
  // Asking for a by-need future may bind it on the spot, and then nothing else would wake the thread.
  if (qx_varAddSuspension(qx_refCell(variable), thread) == StatusProceed) qx_wakeThread(thread);
}
