// Sending to the port of another site. A send is held, and its thread with it, while too much is queued for
// that site or the port has a problem; no send overtakes one that is held.
#pragma once

#include "libdp/borrow_table.h"
#include "libdp/owner_table.h"
#include "terms/entities.h"

BuiltinStatus sendToPortProxy(PortConst* port, TermWord message);

// Sends what is held, for as long as it can.
void releasePendingSends(BorrowEntry& entry);

bool onPortSend(OwnerEntry& entry, const Message& message);

// The builtin "startTmp": it takes two integers, waiting for them, and does nothing with them.
void makeStartTmp();
