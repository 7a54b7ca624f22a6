// What is known about variables and propagators for debugging, without keeping them alive.
#pragma once

#include "include/qx_types.h"

struct PropagatorRecord;

// Only an unbound variable without a name gets one. The text must outlive the variable.
void qx_setVarPrintName(TermWord term, const char* name);

// "_" when it has none.
const char* qx_getVarPrintName(TermWord term);

// Notes where a propagator was imposed, unless that is known.
void qx_procInfoTableFind(PropagatorRecord* record, TermWord location);

// unit when it is not known.
TermWord qx_procInfoTableLookup(const PropagatorRecord* record);

// The collector's and the cloner's steps, once all copying is done.
void qx_gcSweepSideTables();
void qx_cloneSideTables();
