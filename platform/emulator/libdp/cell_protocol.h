// The operations on a distributed cell, and on the attributes in an object's state cell. A change fetches the
// token. So does a read at the top level; in any other space the read goes to the token instead.
#pragma once

#include "libdp/token_frame.h"

// The operation of the running thread.
BuiltinStatus operateOnCell(CellConst* cell, const PendingOp& op);

// Does an operation that has waited, now that the contents are here.
void completeCellOp(TableEntry& entry, const PendingOp& op, TermWord& contents);

bool onCellRead(OwnerEntry& entry, const Message& message);
bool onCellRemoteRead(BorrowEntry& entry, const Message& message);
bool onCellReadAnswer(TableEntry& entry, const Message& message);
