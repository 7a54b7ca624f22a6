// The dispatch loop. Its rules:
//
//  - Each instruction has a handler, `execute<opcode>`, which is inlined here and does the common case. The
//    engine's registers live in a local whose address never escapes, so they stay in processor registers.
//  - A handler makes no call of its own. For anything rare it goes through `Registers::outOfLine`, which
//    hands the registers to a slow path and takes them back, and it does so before it has changed anything.
//  - The status word is looked at only when a procedure is entered, at `return` and between propagators.
//  - No collection runs while the engine does, so terms do not move.
//  - A register never holds a variable word.

#include "engine/engine.h"

#include "engine/handle_calls.h"
#include "engine/handle_control.h"
#include "engine/handle_inline.h"
#include "engine/handle_terms.h"
#include "engine/handle_tests.h"

namespace {

EngineResult dispatch() {
  static const void* const handlers[OpcodeCount] = {
#define QX_OP(name, ...) &&name##Handler,
#include "common/instructions.def"
  };

  Registers r;
  r.popFrame();
  goto* handlers[*r.pc];

#define QX_OP(name, ...)                                                                              \
  name##Handler : if (const EngineResult result = execute<Opcode::name>(r); result != EngineDispatch) \
                      [[unlikely]] return result;                                                     \
  goto* handlers[*r.pc];
#include "common/instructions.def"
}

}  // namespace

EngineResult engine() {
  const EngineResult result = dispatch();
  // Only malformed code, such as a return out of a shallow guard, ends a run inside one, and it must not
  // outlive the run. The thread goes on from where the run has left it.
  return engineState.guard.pc ? leaveOpenShallowGuard(result) : result;
}
