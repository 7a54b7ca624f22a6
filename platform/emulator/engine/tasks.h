// The instructions that make procedures and threads and take locks, and the frames that do bookkeeping.
#pragma once

#include "engine/control.h"

EngineResult defineProcedure();
EngineResult forkThread();
EngineResult acquireLock();

EngineResult releaseLock();
EngineResult restoreXRegisters();
EngineResult runPropagationQueue();
EngineResult dropForgottenHandler();
EngineResult endThread();

// For what must never be executed.
EngineResult rejectInstruction();
