// The module FDB: telling domains, and reading and watching what is known of a finite-domain variable.
#pragma once

#include "include/qx_types.h"

// The names of argument types, for the lists that type errors choose from.
#define QX_TYPE_FD "finite domain integer in {0\\,...\\,134 217 726}"
#define QX_TYPE_INT "integer in [~134 217 727\\,...\\,134 217 727]"
#define QX_TYPE_BOOL "boolean finite domain integer in {0\\,1}"
#define QX_TYPE_FD_DESCRIPTION "description of a finite domain integer"
#define QX_VECTOR_OF "vector of "

const BuiltinDescriptor* mod_int_FDB();

// FDB.tellConstraint: Description X
BuiltinStatus BIfdTellConstraint(TermWord* x, const int* locations);
