// How entities travel inside terms. A reference is a tag, the entity's home and index, and credit. On its way
// to the home it is shorter, and carries one unit. These are the marshaler's hooks; the readers answer 0 for
// what is malformed or names an entity that is not there.
#pragma once

#include "common/pickle_format.h"
#include "terms/object.h"

class MarshalStream;
struct Site;

// True when the reference goes home, and so is complete. Otherwise the marshaler adds an index.
bool marshalTertiary(Tertiary* entity, MarshalTag tag, MarshalStream* stream);
void marshalObject(ObjectRecord* object, MarshalStream* stream);
void marshalSPP(TermWord value, MarshalStream* stream, MarshalTag tag);

// False for a constrained variable.
bool marshalVariable(TermWord* cell, MarshalStream* stream);

TermWord unmarshalTertiary(MarshalStream* stream, MarshalTag tag);
TermWord unmarshalOwner(MarshalStream* stream, MarshalTag tag);
TermWord unmarshalVar(MarshalStream* stream, MarshalTag tag);

// The port that a site's ticket names is its first export.
constexpr uint32_t PidPortIndex = 0;
TermWord ticketPort(Site* site);
