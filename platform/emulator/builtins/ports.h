// Sending to a port. Messages appear on its stream in the order of the sends, and a sender never waits for a
// reader.
#pragma once

#include "terms/entities.h"

// Raises an error for a port of another space, and leaves a proxy to the distribution layer.
BuiltinStatus portSend(PortConst* port, TermWord message);

// Extends the stream of a port that is not a proxy.
void portSendLocal(PortConst* port, TermWord message);
