// Looking a value over before it is bound to a variable that other sites know.
#pragma once

#include "include/qx_types.h"

// With "kelmir.minimal" on, raises "export:nogoods" unless the whole value may go to another site, and marks
// its variables as exported.
BuiltinStatus exportCheck(TermWord value);

// The list of the unbound variables in a value.
TermWord collectExportResources(TermWord value);
