// The start of the operating-system layer and the end of the process.
#pragma once

// Makes the caller the machine's thread, starts watching the process that QXPPID names, and names this one
// there for its own children. Only the first call does anything.
void initOs();

// Flushes the standard streams, kills the children that were marked for it and ends the process. No
// destructor runs, since other threads may still be at work.
[[noreturn]] void osExit(int status);

// The machine's exit has begun, and ends the process within its own bounded time, with its own status: from
// now on a terminating signal need not end it.
void osBeginExit();
bool osHasBegunExit();
