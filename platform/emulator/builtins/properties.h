// Properties: the machine's settings and statistics under dotted names, and whatever programs store under any
// other atom.
#pragma once

#include "include/qx_types.h"

// Start-up calls it once the home directory is known.
void registerPropertyNames();

// The value that a program has put, or 0.
TermWord userProperty(TermWord nameAtom);
void putUserProperty(TermWord nameAtom, TermWord value);

// The setting behind "fd.threshold" belongs to the constraint kernel. Start-up fills this in.
struct FdThresholdOps {
  int (*get)();
  void (*set)(int threshold);
};

inline FdThresholdOps fdThresholdOps;
