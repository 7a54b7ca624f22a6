// The modules Fault and InterFault. The second does not start the layer: until something else does, it only
// notes what it is asked to install.
#pragma once

// The layer's start calls it.
void installPendingFaultHandlers();

// A root callback of the collector.
void copyPendingFaultHandlers();
