/* The C interface of the emulator: all that a native module includes, from C or from C++.
 *
 * Every function takes references wherever it takes terms, and runs on the emulator's main thread. A
 * term moves at every collection, so one that is kept between two builtin calls needs QX_protect. */
#pragma once

#include "qx_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the emulator hands to a module when it loads it. */
typedef struct LinkVector {
#define QX_SLOT(slot, result, name, parameters) result(*name) parameters;
#include "qx_slots.def"
#undef QX_SLOT
} LinkVector;

#ifdef QX_EMULATOR
#define QX_SLOT(slot, result, name, parameters) result name parameters;
#include "qx_slots.def"
#undef QX_SLOT
#else
#include "qx_module.h"
#endif

#ifdef __cplusplus
}

#include "qx_extension.h"
#endif
