// Bringing the machine up.
#pragma once

// All that needs neither the command line nor a program: afterwards threads can be made and run. Only the
// first call does anything.
void qx_bootMachine();

// True for a decimal integer other than 0, false for 0, and the default for anything else.
bool qx_envFlag(const char* name, bool fallback);
