// Building at once the whole structure that a get instruction and those after it describe.
#pragma once

#include "terms/record.h"

// For the current instruction, whose structure has this label and arity. No register changes: the
// instructions run afterwards as usual, and match what has been built.
TermWord buildRecord(TermWord label, ArityWord arity);
