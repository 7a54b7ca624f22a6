/* A native module's side of the link. Modules include qx.h, not this file.
 *
 * A module is not linked against the emulator. It has a pointer under the name of each function, and
 * QX_linkFF fills them all when the module is loaded. */
#pragma once

#include <stdio.h>
#include <string.h>

/* Weak, so that every source file of a module may hold the definition. Protected, so that the module binds
 * to its own and never to a function of the same name elsewhere in the process. */
#define QX_LINKED __attribute__((weak, visibility("protected")))

#define QX_SLOT(slot, result, name, parameters) QX_LINKED result(*name) parameters = NULL;
#include "qx_slots.def"
#undef QX_SLOT

QX_LINKED int QX_linkFF(const char* version, const LinkVector* vector) {
  if (strcmp(version, QX_VERSION) != 0) {
    fprintf(stderr, "*** version mismatch in 'QX_linkFF' (%s != %s) recompilation needed\n", QX_VERSION,
            version);
    return 0;
  }
#define QX_SLOT(slot, result, name, parameters) name = vector->name;
#include "qx_slots.def"
#undef QX_SLOT
  return 1;
}

/* What a module defines. Its table must last as long as the process. The name is optional: it goes in front
 * of the names of the builtins, and is what the function is given. */
#define QX_EXPORTED __attribute__((visibility("default")))
QX_EXPORTED const BuiltinDescriptor* qx_init_module(const char* name, int sited);
QX_EXPORTED extern const char qx_module_name[];

/* The register of a builtin's argument. Outputs follow the inputs and may share their registers, so write
 * them last. */
static inline TermWord* QX_argument(TermWord* x, const int* locations, int index) {
  return x + (locations ? locations[index] : index);
}
