// The table of global names, through which a name, procedure, chunk, object or class keeps its identity in
// pickles and messages: a reader that already holds a value under a global name takes that value.
//
// The table does not keep values alive. An entry goes at the first collection that does not reach its holder.
#pragma once

#include "terms/const_object.h"
#include "terms/global_name.h"

// The value entered under the same site and id, or 0.
TermWord gnameFind(const GName* name);

void gnameAdd(GName* name, TermWord value);

// A new global name of the own site, entered for the value.
GName* gnameCreate(TermWord value, GNameKind kind);

// Takes this very record out of the table, if it is there.
void gnameRemove(GName* name);

// Releases a record that is not in the table.
void gnameDelete(GName* name);

// After a collection, and before the sites are swept.
void gnameSweep();

// These make the global name on first use.
GName* globalizeName(TermWord name);
GName* globalizeConst(ConstObject* constant);  // Null unless it is a procedure, chunk, object or class.

// Null for a stream that does not globalize.
GName* constGName(ConstObject* constant, const MarshalStream& stream);

// Writes nothing for null.
void writeGName(const GName* name, MarshalStream& stream);

// Either null, with the value that has this global name in `known`; or a record that is not in the table yet,
// with `known` 0, for the caller to enter or delete. A malformed stream gives null and 0, and so does a name
// of the own site that has not been issued, which makes the stream malformed.
GName* readGName(TermWord& known, MarshalStream& stream);
