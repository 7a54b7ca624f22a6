// What the fate of a site means for the entities that depend on it.
#pragma once

#include "libdp/borrow_table.h"

// At a safe point. Telling of a failure again does no harm.
void siteEvent(Site* site, SiteEvent event);

// Tells one proxy what has become of its home.
void borrowedEntityEvent(BorrowEntry& entry, SiteEvent event);

// Gives a new proxy the problem that its home is known to have.
void noteStatusOfHome(BorrowEntry& entry);
