// Reading a field of a record, chunk or object, and reaching the attributes of self. The engine's inline
// instructions and the builtins share these.
#pragma once

#include "terms/object.h"

// StatusProceed with the field, StatusFail or an exception when there is none, a type error, or
// StatusSuspend, for which the caller names the variables.
BuiltinStatus selectFeature(TermWord value, TermWord feature, TermWord& field, bool raiseIfMissing);

// Of a dereferenced chunk, or 0.
TermWord qx_chunkFeature(TermWord chunk, TermWord feature);

// Where the cell's content is, if this site holds it; else null.
TermWord* qx_cellContents(CellConst* cell);

// Where the object's attribute record is, dereferenced, if this site holds it; else null.
TermWord* qx_attributeRecord(ObjectRecord* object);

enum class AttributeAccess { Read, Assign };

// Asks the distribution layer for an attribute of an object whose state is elsewhere. A read makes `value` a
// variable that is bound later.
BuiltinStatus objectStateAccess(ObjectRecord* object, AttributeAccess access, TermWord feature,
                                TermWord& value);
