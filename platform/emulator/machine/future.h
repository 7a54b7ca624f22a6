// Futures: variables that only their owner binds. Anyone else who tries waits. A by-need future carries a
// request, which is started when the value is first needed, and at most once.
#pragma once

#include "machine/variable.h"

struct Future : VarObject {
  Future(Board* home, TermWord request) : VarObject(VarKindFuture, home), request(request) {}

  // A unary procedure, or the pair Record#Feature; 0 when there is none or it has been started.
  TermWord request;
};

// The reference to a new future.
inline TermWord qx_makeFuture(Board* home, TermWord request = 0) {
  return qx_makeCell(freeListNew<Future>(home, request)->word());
}

// The term itself if it is determined or a future; else a future that follows it.
TermWord qx_futureOf(TermWord term);

// Starts the request, if there is one. True when that has bound the future on the spot.
bool qx_futureRequest(Future* future, TermWord* cell);

// Has a new thread compute a request, and assign the result to the variable in the cell.
void qx_startRequestThread(TermWord request, TermWord* cell, Board* home);

BuiltinStatus qx_futureBind(Future* future, TermWord* cell, TermWord value, bool tentative);

inline BuiltinStatus qx_futureUnify(Future* future, TermWord* cell, TermWord* otherCell, bool tentative) {
  return qx_futureBind(future, cell, qx_makeRef(otherCell), tentative);
}

// A future that is assigned to itself stays unbound. True when it was bound.
bool qx_futureAssign(Future* future, TermWord* cell, TermWord value);

BuiltinStatus qx_futureAddSusp(Future* future, TermWord* cell, Suspension suspension, bool registerOuter);
void qx_futurePrint(qxostream& stream, const Future* future, int depth);
