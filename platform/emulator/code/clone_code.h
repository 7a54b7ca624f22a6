// Private copies of a procedure's code, in which chosen names and call caches are replaced by fresh ones.
#pragma once

#include "terms/procedure.h"

// `replaced` is a list of names and of foreign pointers to call caches. Answers the body of the copy.
CodeWord* cloneCode(CodeWord* body, TermWord replaced);

// A new entry with the same name, position and use of registers, whose definition has not run.
ProcedureEntry* copyProcedureEntry(const ProcedureEntry& entry, ArityWord arity);
