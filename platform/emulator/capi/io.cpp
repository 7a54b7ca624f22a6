// The C interface: waiting for descriptors.

#include "include/qx.h"
#include "os/errors.h"
#include "scheduler/io_handlers.h"

// Hands requests about descriptors to the scheduler and fixes the direction for each entry point.
// The register functions take a C handler with its argument, while the select functions take a
// variable and a value.
const char* QX_unixError(int number) { return osErrorText(number); }

void QX_registerReadHandler(int descriptor, IoHandler handler, void* argument) {
  registerIoHandler(descriptor, IoDirection::Read, handler, argument);
}

void QX_registerWriteHandler(int descriptor, IoHandler handler, void* argument) {
  registerIoHandler(descriptor, IoDirection::Write, handler, argument);
}

void QX_registerAcceptHandler(int descriptor, IoHandler handler, void* argument) {
  registerAcceptHandler(descriptor, handler, argument);
}

void QX_unregisterRead(int descriptor) { unregisterIoHandler(descriptor, IoDirection::Read); }
void QX_unregisterWrite(int descriptor) { unregisterIoHandler(descriptor, IoDirection::Write); }

BuiltinStatus QX_readSelect(int descriptor, TermWord variable, TermWord value) {
  ioSelect(descriptor, IoDirection::Read, variable, value);
  // This says only that the request was entered, not that the descriptor is ready. The same holds
  // for the two functions below.
  return StatusProceed;
}

BuiltinStatus QX_writeSelect(int descriptor, TermWord variable, TermWord value) {
  ioSelect(descriptor, IoDirection::Write, variable, value);
  return StatusProceed;
}

BuiltinStatus QX_acceptSelect(int descriptor, TermWord variable, TermWord value) {
  ioAcceptSelect(descriptor, variable, value);
  return StatusProceed;
}

// No direction is given here, unlike in the two unregister functions.
void QX_deSelect(int descriptor) { ioDeselect(descriptor); }
