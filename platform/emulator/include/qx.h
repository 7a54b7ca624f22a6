/* The C interface of the emulator: all that a native module includes.
 *
 * Every function takes references wherever it takes terms, and runs on the emulator's main thread. A
 * term moves at every collection, so one that is kept between two builtin calls needs QX_protect. */
#pragma once

#include "qx_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QX_SLOT(slot, result, name, parameters) result name parameters;
#include "qx_slots.def"
#undef QX_SLOT

#ifdef __cplusplus
}

#include "qx_extension.h"
#endif
