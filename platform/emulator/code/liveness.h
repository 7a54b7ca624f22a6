// Which X registers the code at an address may read before it writes them. Saved registers that are dead hold
// leftovers of other code, which must not keep garbage alive or be dragged into a clone.
#pragma once

#include "terms/procedure.h"

// Looks at the first `count` registers and answers one more than the highest live one. When `saved` is given,
// its dead entries become 0. Results are remembered, so asking again is cheap.
uint32_t qx_liveXRegisters(CodeWord* pc, TermWord* saved, uint32_t count);

// For when code is freed.
void forgetLiveness();
