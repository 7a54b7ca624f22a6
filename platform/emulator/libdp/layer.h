// The start and the end of the distribution layer. It starts when a program first needs it, and then stays.
// docs/distribution.md gives the whole picture.
#pragma once

#include "include/qx_types.h"

void dpEnsureStarted();

// False when the layer has found no address or no free port. Then this site can reach no other.
bool dpHasTransport();

// What has been sent to this site's ticket: from the first message on until a program on the top level has
// taken the stream, and from then on the stream as it was taken while a program still holds its head; once
// none does, what is yet to come. So a server that reads the stream for ever keeps no more of it than it
// holds itself.
TermWord pidPortStream();
void notePidStreamTaken(TermWord stream);

// The collector's step, once all copying is done.
void sweepTakenPidStream();

// Sends tokens and credit home and closes all connections, taking no more than that long. No thread may run
// afterwards.
void dpClose(int limitMs);
