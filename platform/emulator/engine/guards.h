// Guards. A shallow guard runs on the current board and trails what it binds of older variables; if that is
// nothing, it is entailed. A deep guard has a board of its own under an actor, whose frame is on top of the
// task stack whenever one of its clauses begins or ends.
#pragma once

#include "engine/control.h"

EngineResult beginShallowGuard();
EngineResult endShallowGuard();

EngineResult createConditional();
EngineResult createDisjunction();
EngineResult noteNextClause();
EngineResult beginClause();
EngineResult endDeepGuard();

// After a guard has failed or has been left undecided.
EngineResult tryNextClause(GuardActor* actor);

// The thread has been woken while it waited for its actor, or goes back into a guard of its own that it has
// left at a check point.
EngineResult resumeActor();
