// Keeps a slow peer from swallowing this site's memory. What would add to a full queue is held here, and
// tried again every "kelmir.flowbuffertime".
#pragma once

#include "libdp/borrow_table.h"

// Whether less than "kelmir.flowbuffersize" is queued for the site.
bool canSendTo(const Site* site);

// A port whose sends are held. Once is enough.
void holdPort(BorrowEntry& entry);

// A variable's value for one of its proxies. The message has been paid for, which keeps its entry.
void holdRedirect(Site* destination, const Message& redirect);

// Before the process ends: no thread waits for these, so their program takes them for sent.
void flushHeldRedirects();

void startFlowControl();
void copyHeldMessages();
