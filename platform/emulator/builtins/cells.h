// Changing a cell, wherever its content is.
#pragma once

#include "terms/entities.h"

// Raises an error for a cell of another space. If the content is at another site, `oldValue` is a variable
// that is bound later, and the answer is the distribution layer's.
BuiltinStatus cellExchange(CellConst* cell, TermWord newValue, TermWord& oldValue);
