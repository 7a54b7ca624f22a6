// What the machine needs of finite-set values, which the constraint kernel implements. Start-up fills it.
#pragma once

#include "include/qx_types.h"

class qxostream;

// Each takes dereferenced set values.
struct SetValueOps {
  bool (*equals)(TermWord a, TermWord b);
  void (*print)(qxostream& stream, TermWord set);
  TermWord (*copy)(TermWord set);  // A copy that shares no memory with the original.

  // For the marshaler: the list of integers and From#To ranges, and back; 0 when the term describes no set.
  TermWord (*toTerm)(TermWord set);
  TermWord (*fromTerm)(TermWord description);
};

inline SetValueOps setValueOps;
