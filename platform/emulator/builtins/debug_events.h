// The one stream through which a debugger watches the traced threads. Events are appended at the moment they
// happen, so their order is the order of the machine's actions.
#pragma once

#include "machine/debug_hooks.h"

// Makes the machine report to the stream.
void initDebugHooks();

// Unless the thread is being stepped already, it is from now on, and the debugger is told.
void debugStopAtBreakpoint(ThreadRecord* thread);
