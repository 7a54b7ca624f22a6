// The copy routines that the collector and the space cloner share. Whatever holds references to the heap
// replaces them through these when it is copied.
//
// A collection copies all that is reachable. Cloning copies only what belongs to the cloned space, and
// records and lists; for anything else the routines answer the original. What belongs to a dead board is
// dropped, and the answer is then null. As a term it becomes unit, since the debugger and the browser carry
// terms out of spaces that may fail later.
//
// A routine may only queue the contents of its copy, so do not look into a copy. Pass each reference exactly
// once. A destination on the heap must stay where it is until the run ends; any other may be a local
// variable.
#pragma once

#include "machine/variable.h"
#include "terms/global_name.h"
#include "terms/object.h"

// False while a space is being cloned.
bool qx_gcIsCollecting();

void qx_gcTerm(TermWord* source, TermWord* destination);
inline void qx_gcTerm(TermWord* location) { qx_gcTerm(location, location); }
void qx_gcFields(TermWord* source, TermWord* destination, size_t count);

// A new heap array with the copies.
TermWord* collectTermVector(TermWord* terms, size_t count);

// For a counted vector, which several holders may share.
TermWord* qx_gcTermVector(TermWord* vector);
FeatureHashTable* qx_gcFeatureTable(FeatureHashTable* table);

// These take null too.

ConstObject* qx_gcConstEntry(ConstObject* constant);
template <class T>
T* qx_gcConst(T* constant) {
  return static_cast<T*>(qx_gcConstEntry(constant));
}
template <class T>
T* qx_gcConst(Low<T> constant) {
  return qx_gcConst(constant.get());
}

Board* qx_gcBoard(Board* board);
ThreadRecord* qx_gcThread(ThreadRecord* thread);
PropagatorRecord* qx_gcPropagator(PropagatorRecord* record);

// The survivors, in reverse order.
SuspensionList* qx_gcSuspensionList(const SuspensionList* list);
void qx_gcMarkGName(GName* name);

TermWord qx_gcExtension(TermWord word);

// For a thread that is held as a value: one that is dropped leaves a dead record, the same for all its
// holders.
ThreadRecord* qx_gcThreadOrSubstitute(ThreadRecord* thread);

// A copy without a cell. Variables in terms are copied by qx_gcTerm.
VarObject* qx_gcVarObject(VarObject* variable);

// Whether something has been reached in this run: its copy, or null.
ConstObject* qx_gcCopyOf(const ConstObject* constant);
ThreadRecord* qx_gcCopyOf(const ThreadRecord* thread);
PropagatorRecord* qx_gcCopyOf(const PropagatorRecord* record);
TermWord* qx_gcCellOfCopy(const VarObject* variable);

// Once all copying is done, for what is held without keeping it alive: the copy of the variable or the list
// pair that the term denotes (a reference for a variable), or 0 when this run has not reached it.
TermWord qx_gcSurvivorOf(TermWord term);

// Copies the contents of all that is queued.
void qx_gcProcessWork();
