// Telling a program that values have become garbage.
#pragma once

#include "include/qx_types.h"

// After the first collection that does not reach the value, the pair Value|Data goes to the handler. The
// value is a constant or an extension of the top level.
void qx_registerFinalization(TermWord value, TermWord data);

// It is called in a new thread, with the list of one collection's pairs.
void qx_setFinalizationHandler(TermWord handler);

// The collector's step, once all else that is reachable has been copied.
void qx_gcFinalizationPass();
