// What other layers take from the record builtins, and what they add to them.
#pragma once

#include "include/qx_types.h"

// Label(F1:X1 ...) out of a list of pairs F#X without repeated features. It waits and raises as a builtin
// with these two arguments does.
BuiltinStatus listToRecord(TermWord label, TermWord pairs, TermWord& record);

// The rows that the constraint kernel adds to the module Record. Start-up sets it before registration.
inline const BuiltinDescriptor* openRecordBuiltins;
