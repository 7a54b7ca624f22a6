// The module FSB: making finite sets, telling constraints to them and reading what is known of them.
#pragma once

#include "constraints/fd_module.h"

// The names of the types in type errors. They are macros so that a builtin's list of them is one literal.
#define QX_TYPE_FS_VALUE "finite set of integers"
#define QX_TYPE_FS QX_TYPE_FS_VALUE " constraint"
#define QX_TYPE_FS_DESCRIPTION "description of a " QX_TYPE_FS_VALUE

const BuiltinDescriptor* mod_int_FSB();
