/*
 * Undoes trail entries newest first, so a cell noted twice ends with its oldest content.
 */
#include "machine/trail.h"

#include "machine/machine.h"

void qx_undoTrailToMark() {
  while (!machine.trail.isAtMark()) machine.trail.undoOne();
  machine.trail.popMark();
}

void qx_trailToSuspVarList() {
  while (!machine.trail.isAtMark()) {
    const auto [cell, value] = machine.trail.undoOne();
    // The cell is restored by now, so this names the variable itself.
    qx_suspendOn(qx_makeRef(cell));
    if (qx_isRef(value)) qx_suspendOn(value);
  }
  machine.trail.popMark();
}
