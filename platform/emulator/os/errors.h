// The error numbers that programs see. They follow the platform's conventions, not the host's: the C
// run time's small numbers for files and pipes, 10000 and up for sockets, 11001 and up for host lookups.
//
// A call of this layer that fails answers a negative number (or nothing, or false) and leaves its error for
// `osLastError` on the calling thread. None of them fails because a signal interrupted it.
#pragma once

enum OsError : int {
  OsErrorNoSuchFile = 2,
  OsErrorInterrupted = 4,
  OsErrorBadDescriptor = 9,
  OsErrorTryAgain = 11,
  OsErrorInvalidArgument = 22,

  SocketErrorInvalidArgument = 10022,
  SocketErrorTooManyOpen = 10024,
  SocketErrorWouldBlock = 10035,
  SocketErrorInProgress = 10036,
  SocketErrorNotASocket = 10038,
  SocketErrorAddressInUse = 10048,
  SocketErrorAddressNotAvailable = 10049,
  SocketErrorConnectionReset = 10054,
  SocketErrorNoBufferSpace = 10055,
  SocketErrorRefused = 10061,

  HostErrorNotFound = 11001,
  HostErrorTryAgain = 11002,
  HostErrorNoRecovery = 11003,
  HostErrorNoData = 11004,
};

int osLastError();

// Whether the last failure only means that the descriptor was not ready.
bool osWouldBlock();

// The C library's description of an error number of this layer.
const char* osErrorText(int number);

// A warning that carries the last error.
void qx_osWarning(const char* text);

// Writes "call: description of the last error" to the standard error, as `perror` does.
void osPrintError(const char* call);
