// An entity becomes distributed when it first leaves its site, and local again when all its credit is back.
#pragma once

#include "libdp/owner_table.h"

// Of a local port, cell, lock or object.
OwnerEntry& globalizeTertiary(Tertiary* entity);

// Frees the entry, unless another site knows the entity or something here depends on its being distributed.
void localizeIfUnshared(OwnerEntry& entry);
