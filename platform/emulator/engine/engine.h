// The bytecode interpreter.
#pragma once

enum EngineResult {
  EngineYield,       // The thread can go on; its continuation is on its task stack.
  EngineSuspended,   // It waits for variables.
  EngineBlocked,     // It waits for a conditional or a disjunction to be decided.
  EngineRaise,       // The machine's exception is pending.
  EngineFail,        // The current board has failed.
  EngineTerminated,  // Its task stack is empty.
  EngineBadCode,

  // These two never leave the engine.
  EngineDispatch,  // Go on with the instruction at `pc`.
  EngineProceed,   // The step has succeeded, and the handler goes on.
};

// Runs the current thread, whose board is installed, from the top of its task stack.
EngineResult engine();
