// How the layer keeps from re-entering itself.
//
// Messages are sent from the midst of marshaling, unmarshaling, collecting and reacting to a failure, and any
// send may find that its destination is gone. So a send does nothing but queue and write bytes. What follows
// from a failure destroys connections, makes threads and moves tokens, and is put off until a *safe point*:
// between threads, at the top level, with no message half written or half read.
#pragma once

#include <memory>

#include "libdp/site.h"
#include "terms/roots.h"

// What it takes to get back the token of a cell or lock whose message was never written.
struct UnsentToken {
  Root entity;
  Root contents;
  SiteRef destination;
  SiteRef creditSite;  // Who minted the unit that paid for the message; null for primary credit.
};

// Each of these asks the scheduler for a safe point.
void deferSiteFailure(Site* site);
void deferSiteEvent(Site* site, SiteEvent event);
void deferTokenReturn(std::unique_ptr<UnsentToken> token);

// Does all that has been put off, and whatever that puts off in turn.
void runDeferredWork();

void startSafePoints();
