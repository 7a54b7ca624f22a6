#include "app/first_thread.h"

#include "machine/machine.h"
#include "machine/thread.h"
#include "terms/record.h"

namespace {

BuiltinStatus initLoaded(TermWord* /*x*/, const int* /*locations*/) {
  machine.loadingInit = false;
  return StatusProceed;
}

}  // namespace

void startFirstThread(const char* initFile) {
  const TermWord boot = qx_makeRecord(atoms::export_, {{atoms::obtain, builtinCache.obtainNative}});
  const TermWord import = qx_makeRecord(atoms::export_, {{atoms::boot, boot}});
  const TermWord functor = qx_makeVariable();
  const TermWord apply = qx_makeVariable();
  machine.loadingInit = true;

  // The call that is pushed last runs first.
  TaskStack* stack = qx_newRunnableThread(machine.rootBoard)->stack;
  stack->pushCall(apply, {import, qx_makeVariable()});
  stack->pushCFun(initLoaded, {});
  stack->pushCall(builtinCache.dot, {functor, atoms::apply, apply});
  stack->pushCall(builtinCache.load, {qx_atomFromString(initFile), functor});
}
