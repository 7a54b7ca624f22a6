/*
 * Fills the variables that atoms.h declares, from the same atoms.def list.
 */
#include "terms/atoms.h"

void initAtomCache() {
#define QX_ATOM(identifier, text) atoms::identifier = qx_atomFromString(text);
#define QX_NAME(identifier, text) names::identifier = qx_uniqueNameFromString(text);
#include "terms/atoms.def"
}
