// The layer's part in a collection. Whatever this site owns is alive, since another site may know it. A proxy
// is alive when the program reaches it or an answer is awaited for it. A frame stays until its token has
// left.
#pragma once

#include "machine/distribution_hooks.h"

void installCollectorHooks(DistributionHooks& hooks);

// From the start of a collection to its end.
bool dpIsCollecting();
