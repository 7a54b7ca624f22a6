// The start and the end of the distribution layer. It starts when a program first needs it, and then stays.
// docs/distribution.md gives the whole picture.
#pragma once

#include "include/qx_types.h"

void dpEnsureStarted();

// False when the layer has found no address or no free port. Then this site can reach no other.
bool dpHasTransport();

// What has been sent to this site's ticket, from the first message on.
TermWord pidPortStream();

// Sends tokens and credit home and closes all connections, taking no more than that long. No thread may run
// afterwards.
void dpClose(int limitMs);
