// What is to happen when a descriptor becomes ready. For each direction there may be one C handler, which
// stays until it answers that it is done, and any number of variables to be bound once. Only the top level
// may register anything; elsewhere these warn and do nothing.
#pragma once

#include "include/qx_types.h"
#include "os/descriptors.h"

// A second handler replaces the first.
void registerIoHandler(int descriptor, IoDirection direction, IoHandler handler, void* argument);
void registerAcceptHandler(int descriptor, IoHandler handler, void* argument);

// The same from any space, for a descriptor that belongs to the machine rather than to the program.
void installIoHandler(int descriptor, IoDirection direction, IoHandler handler, void* argument);

// Unifies the two once the descriptor is ready, which may be at once, or has been closed.
void ioSelect(int descriptor, IoDirection direction, TermWord variable, TermWord value);
void ioAcceptSelect(int descriptor, TermWord variable, TermWord value);

// These forget the variables too, which stay unbound.
void unregisterIoHandler(int descriptor, IoDirection direction);
void ioDeselect(int descriptor);

// Asks for runIoHandlers when a descriptor is ready.
void pollIo();
void runIoHandlers();

// Unifies the head of a pair with its tail.
void unifyPairHandler(TermWord pair);
